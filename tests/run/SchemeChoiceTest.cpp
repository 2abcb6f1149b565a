// Choosing the Herschel-Bulkley scheme for a run: what the sheets say of it, and what a request
// the rheology cannot serve does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "RunTestSupport.h"
#include "numerics/Rheology.h"
#include "run/RunCase.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::Lines;
using dorvtest::ReadFile;
using dorvtest::SampleInputs;
using dorvtest::SampleRequest;
using dorvtest::TempDir;
using dorvtest::WithoutDateLine;

constexpr const char* kImplicitNote =
    "\"Scheme: implicit yield (yield resistance stops a node but never reverses it)\"";

struct Sheets {
  std::string out, front;
};

Sheets RunWith(SchemeVariant scheme, InputTexts in, RunResult* result = nullptr) {
  TempDir dir;
  dorvtest::Request request = SampleRequest(dir, dorvtest::kSteadySlope, in);
  request.options.scheme = scheme;
  ModelState ms;
  FakeHost host;
  const RunResult r = dorvtest::RunCase(request, host, ms);
  if (result) *result = r;
  return {ReadFile(dir / "outfile.csv"), ReadFile(dir / "frntfile.csv")};
}

// Every record but the date line, up to the first profile block or front row.
std::vector<std::string> HeaderRecords(const std::string& sheet) {
  std::vector<std::string> header;
  for (const std::string& l : Lines(WithoutDateLine(sheet))) {
    if (l.rfind("\"Time = ", 0) == 0 || l.rfind("\"0.0000\"", 0) == 0) break;
    header.push_back(l);
  }
  return header;
}

// The header records are the same for both schemes; only a run of the implicit scheme adds a
// closing record naming it, after the last profile block and the last front row. A classic
// sheet ends with its last profile block, as it always did.
TEST(SchemeChoice, OnlyTheImplicitSchemeClosesItsSheetsWithANote) {
  RunResult classicResult, implicitResult;
  const Sheets classic = RunWith(SchemeVariant::Classic, SampleInputs(), &classicResult);
  const Sheets implicit = RunWith(SchemeVariant::Implicit, SampleInputs(), &implicitResult);
  ASSERT_EQ(classicResult.outcome, RunOutcome::Complete);
  ASSERT_EQ(implicitResult.outcome, RunOutcome::Complete);

  EXPECT_EQ(HeaderRecords(classic.out), HeaderRecords(implicit.out));
  EXPECT_EQ(HeaderRecords(classic.front), HeaderRecords(implicit.front));
  for (const std::string* sheet : {&classic.out, &classic.front}) {
    EXPECT_EQ(sheet->find("Scheme"), std::string::npos);
  }
  EXPECT_EQ(classic.out.substr(classic.out.size() - 4), "\r\n\r\n");

  for (const Sheets* s : {&classic, &implicit}) ASSERT_FALSE(s->out.empty());
  const std::vector<std::string> out = Lines(implicit.out);
  const std::vector<std::string> front = Lines(implicit.front);
  EXPECT_EQ(out.back(), kImplicitNote);
  EXPECT_EQ(out[out.size() - 2], "");  // the last profile block is whole before it
  EXPECT_EQ(front.back(), kImplicitNote);
  // Nothing but the note is added: without it the implicit sheet has the classic one's shape.
  EXPECT_EQ(Lines(classic.out).size() + 1, out.size());
  EXPECT_EQ(Lines(classic.front).size() + 1, front.size());
}

// A layer its yield strength holds (0.3 m of 1000 Pa mud on a slope of 1 in 20, where a
// uniform layer holds up to 3.4 m) comes to rest in the implicit scheme: the run ends as one
// that ran out of gas, with the rheology's own running status before it.
TEST(SchemeChoice, ImplicitRunAtRestEndsAsOutOfGas) {
  InputTexts in = SampleInputs();
  in.TauY = "1000";
  in.Dmax = "0.3";
  in.EndTime = "10";
  in.WriteOutPeriod = "1";
  TempDir dir;
  dorvtest::Request request = SampleRequest(dir, dorvtest::kSteadySlope, in);
  request.options.scheme = SchemeVariant::Implicit;
  ModelState ms;
  FakeHost host;
  const RunResult r = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(r.outcome, RunOutcome::OutOfGas);
  EXPECT_EQ(r.status, kStatusOutOfGas);
  ASSERT_GE(host.statuses.size(), 2u);
  EXPECT_EQ(host.statuses[host.statuses.size() - 2], "Running Herschel-Bulkley Model...");
  EXPECT_LT(r.stopTime, 0.01);
  EXPECT_EQ(r.frontVelocity, 0);
  EXPECT_EQ(Lines(ReadFile(dir / "frntfile.csv")).back(), kImplicitNote);
}

// A run of the implicit scheme can still turn unsound, at a step far beyond the proposal (5 s,
// some 11700 times it; it runs soundly up to 2 s): the sheets then name the scheme and end with
// the note saying when, as every unsound run's sheets do.
TEST(SchemeChoice, UnsoundImplicitRunEndsWithTheUnsoundNote) {
  InputTexts in = SampleInputs();
  in.DeltaT = "5";
  in.EndTime = "5";
  in.WriteOutPeriod = "1";
  RunResult r;
  const Sheets s = RunWith(SchemeVariant::Implicit, in, &r);
  ASSERT_EQ(r.outcome, RunOutcome::Unsound);
  for (const std::string* sheet : {&s.out, &s.front}) {
    const std::vector<std::string> lines = Lines(*sheet);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], kImplicitNote);
    EXPECT_EQ(lines.back(), "\"" + r.message + "\"");
  }
}

// The bilinear rheology has no implicit variant: such a request is refused before any file is
// touched, with a message and no input box to blame.
TEST(SchemeChoice, ImplicitRequestForBilinearIsRefusedUntouched) {
  InputTexts in = SampleInputs();
  in.rheology = Rheology::Bilinear;
  in.HBExp = "10";
  TempDir dir;
  dorvtest::Request request = SampleRequest(dir, dorvtest::kSteadySlope, in);
  request.options.scheme = SchemeVariant::Implicit;
  dorvtest::WriteFile(dir / "outfile.csv", "earlier sheet\r\n");
  ModelState ms;
  FakeHost host;
  const RunResult r = dorvtest::RunCase(request, host, ms);
  EXPECT_EQ(r.outcome, RunOutcome::Refused);
  EXPECT_EQ(r.message, kImplicitNeedsHB);
  EXPECT_FALSE(r.refusal.has_value());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(ReadFile(dir / "outfile.csv"), "earlier sheet\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "frntfile.csv"));
}

}  // namespace
}  // namespace dorv
