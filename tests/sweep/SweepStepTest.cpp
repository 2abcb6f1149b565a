// The step a sweep gives its cases (--step auto, proposal or file) and its step check.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "formats/Numbers.h"
#include "setup/ParamFile.h"
#include "setup/TimeStep.h"
#include "study/SweepPlan.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;
using namespace dorv::sweep;
using dorv::Rheology;
using dorv::SchemeVariant;

// Failure is reported with EXPECT, not ASSERT, because gtest's ASSERT macros return without a
// value and can't be used in a function that returns one. After a parse failure the test therefore
// goes on with an empty Vary, and later failures may only be its consequences.
Vary MustParse(const std::string& arg) {
  std::string why;
  const auto v = ParseVary(arg, why);
  EXPECT_TRUE(v) << arg << ": " << why;
  return v.value_or(Vary{});
}

// The Herschel-Bulkley example: 100 m, 21 nodes, ArtVisc 0.005, DeltaT 0.0004.
SweepPlan PlanOf(const std::vector<std::string>& varies) {
  SweepPlan plan;
  const std::string examples = std::string(DORV_SOURCE_DIR) + "/examples/";
  // The count shows that the example file was found and read; without it a wrong path would leave
  // the defaults in the base and the tests would compare against the wrong case.
  EXPECT_EQ(dorv::LoadParam(examples + "hb/dorvparm.prm", plan.base).itemsRead, 16);
  plan.base.BedFile = examples + "slope.bed";
  // The order of the varies matters: the value lists later given to CaseTexts and CaseInputs hold
  // one value for each vary, so {"20"} goes with the single "TauY=10,20".
  for (const auto& a : varies) plan.vary.push_back(MustParse(a));
  return plan;
}

// Each row builds a plan, takes the texts of one case and compares its DeltaT with a proposal
// computed from that case's own InitLen and Nodes. With "Nodes=21,41" and the value "41", the step
// must be the one for 41 nodes, not for the 21 of the base.
TEST(SweepStep, EachChoiceGivesEachCaseItsOwnStep) {
  struct Choice {
    const char* what;
    StepChoice step;
    SchemeVariant scheme;
    std::vector<std::string> vary;
    std::vector<std::string> values;
    double multiple;  // of the case's proposal; 0: the parameter file's DeltaT
  } choices[] = {
      {"file", StepChoice::File, SchemeVariant::Implicit, {"TauY=10,20"}, {"20"}, 0},
      {"proposal", StepChoice::Proposal, SchemeVariant::Implicit, {"TauY=10,20"}, {"20"}, 1},
      {"proposal of a case's nodes",
       StepChoice::Proposal,
       SchemeVariant::Implicit,
       {"Nodes=21,41"},
       {"41"},
       1},
      {"auto, implicit", StepChoice::Auto, SchemeVariant::Implicit, {"Nodes=21,41"}, {"41"}, 30},
      // The smoothing's cap, lambda ArtVisc <= 0.25, binds before 30 times.
      {"auto, a case's ArtVisc",
       StepChoice::Auto,
       SchemeVariant::Implicit,
       {"ArtVisc=0.05"},
       {"0.05"},
       5},
      {"auto, a case's deposit length",
       StepChoice::Auto,
       SchemeVariant::Implicit,
       {"InitLen=50,400"},
       {"400"},
       30},
      {"auto, classic", StepChoice::Auto, SchemeVariant::Classic, {"TauY=10,20"}, {"20"}, 1},
      {"auto, a bilinear case",
       StepChoice::Auto,
       SchemeVariant::Implicit,
       {"rheology=hb,bilinear"},
       {"bilinear"},
       1},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.what);
    SweepPlan plan = PlanOf(c.vary);
    plan.step = c.step;
    plan.scheme = c.scheme;
    const dorv::InputTexts texts = CaseTexts(plan, c.values);
    // The comparison is of text, not of numbers: the file's DeltaT must come through digit for
    // digit, and a proposal must be the very text that ProposeTimeStepOrSayWhy gives.
    const std::string expected =
        c.multiple == 0
            ? std::string("0.0004")
            : *dorv::ProposeTimeStepOrSayWhy(texts.InitLen, texts.Nodes, c.multiple).text;
    EXPECT_EQ(texts.DeltaT, expected);
    // The run steps with the text's number, as dorv-batch --step reads its text.
    const auto inputs = CaseInputs(plan, c.values);
    // std::get throws when the variant holds the other alternative, so the ASSERT has to come
    // first; it ends the test with a plain failure if the case was refused.
    ASSERT_TRUE(std::holds_alternative<dorv::RunInputs>(inputs));
    EXPECT_EQ(std::get<dorv::RunInputs>(inputs).DeltaT, *dorv::ParseNumber(expected));
  }
  // A case with no proposal is refused for it, as dorv-batch --step is; its inputs' own checks
  // come first.
  SweepPlan plan = PlanOf({"InitLen=-5,100"});
  // A negative deposit length yields no proposal under Auto, yet the fault must name the InitLen
  // box, where the user's mistake is, and not the step derived from it.
  plan.step = StepChoice::Auto;
  const auto refused = CaseInputs(plan, {"-5"});
  ASSERT_TRUE(std::holds_alternative<dorv::ValidationFault>(refused));
  EXPECT_EQ(std::get<dorv::ValidationFault>(refused).box, dorv::Box::txtInitLen);
}

// A value that is no finite number is no case: refused under its box, never run with the base's
// value while its row names the value.
TEST(SweepCaseInputs, ValueThatIsNoFiniteNumberIsRefusedUnderItsBox) {
  const SweepPlan plan = PlanOf({"TauY=50:500"});
  for (const char* value : {"-nan", "nan", "inf", "", "fifty"}) {
    SCOPED_TRACE(value);
    const auto refused = CaseInputs(plan, {value});
    ASSERT_TRUE(std::holds_alternative<dorv::ValidationFault>(refused));
    EXPECT_EQ(std::get<dorv::ValidationFault>(refused).box, dorv::Box::txtTauY);
  }
  // The counter-check: the same plan accepts an ordinary number, so the refusals above come from
  // the values and not from the plan.
  EXPECT_TRUE(std::holds_alternative<dorv::RunInputs>(CaseInputs(plan, {"120"})));
}

// The default depends on the scheme, the rheology and what is varied. One Herschel-Bulkley case
// among the varied rheologies is enough for Auto, even if the base is bilinear, while a varied
// DeltaT gives File whatever the scheme, since the cases then bring their own steps.
TEST(SweepStep, DefaultIsAutoForImplicitHerschelBulkleyCasesOnly) {
  struct Default {
    const char* what;
    std::vector<std::string> vary;
    Rheology rheology;
    SchemeVariant scheme;
    StepChoice step;
  } defaults[] = {
      {"implicit",
       {"TauY=10,20"},
       Rheology::HerschelBulkley,
       SchemeVariant::Implicit,
       StepChoice::Auto},
      {"classic",
       {"TauY=10,20"},
       Rheology::HerschelBulkley,
       SchemeVariant::Classic,
       StepChoice::File},
      {"bilinear only",
       {"TauY=10,20"},
       Rheology::Bilinear,
       SchemeVariant::Implicit,
       StepChoice::File},
      {"some cases implicit",
       {"rheology=bilinear,hb"},
       Rheology::Bilinear,
       SchemeVariant::Implicit,
       StepChoice::Auto},
      {"a varied step",
       {"TauY=10,20", "DeltaT=0.001,0.002"},
       Rheology::HerschelBulkley,
       SchemeVariant::Implicit,
       StepChoice::File},
  };
  for (const Default& d : defaults) {
    SCOPED_TRACE(d.what);
    SweepPlan plan = PlanOf(d.vary);
    plan.base.rheology = d.rheology;
    plan.scheme = d.scheme;
    EXPECT_EQ(DefaultStep(plan), d.step);
  }
  // A varied step with a step chosen for the cases is refused; with their own it runs.
  SweepPlan varied = PlanOf({"DeltaT=0.001,0.002"});
  for (StepChoice step : {StepChoice::Auto, StepChoice::Proposal}) {
    varied.step = step;
    // CheckPlan answers with a message, and an empty one means that the plan may run. The message
    // must tell the user the way out, so its advice is what is looked for.
    EXPECT_NE(CheckPlan(varied).find("give --step file to run the varied steps"), std::string::npos)
        << CheckPlan(varied);
  }
  varied.step = StepChoice::File;
  EXPECT_EQ(CheckPlan(varied), "");
}

// sweep.toml names the step; one of an earlier version names none, ran each case at its own step
// and is the same sweep as before, so that its folder goes on.
TEST(SweepToml, StepIsNamedAndAFileWithoutOneKeepsEachCasesStep) {
  TempDir dir;
  const auto path = (dir / "sweep.toml").string();
  SweepPlan plan = PlanOf({"TauY=50,100"});
  plan.scheme = SchemeVariant::Implicit;
  // Writes the text to the one sweep.toml and reads it back; each call overwrites the file of the
  // call before. A failed read is reported and gives an empty plan, so that the comparisons after
  // it still run.
  const auto back = [&](const std::string& toml) {
    WriteFile(path, toml);
    std::string why;
    auto read = ReadSweepToml(path, why);
    EXPECT_TRUE(read) << why;
    return read.value_or(SweepPlan{});
  };
  for (StepChoice step : {StepChoice::File, StepChoice::Proposal, StepChoice::Auto}) {
    SCOPED_TRACE(StepKey(step));
    plan.step = step;
    const std::string toml = SweepToml(plan);
    // The closing quote and the line break are part of the search, so the key has to stand alone
    // as the whole value.
    EXPECT_NE(toml.find(std::string("step = '") + StepKey(step) + "'\n"), std::string::npos)
        << toml;
    const SweepPlan read = back(toml);
    EXPECT_EQ(read.step, step);
    // A sweep is recognised by its identity, so writing and reading the file must leave it
    // unchanged for each step choice.
    EXPECT_EQ(Identity(read), Identity(plan));
  }
  plan.step = StepChoice::File;
  const std::string fileStep = Identity(plan);
  // The File step is left out of the identity though sweep.toml names it. If it were included, a
  // folder whose file has no step line would no longer match its own sweep.
  EXPECT_EQ(fileStep.find("step = "), std::string::npos) << fileStep;
  std::string earlier = SweepToml(plan);
  // Cuts out exactly the one line, break included, to imitate a file without it. string::erase
  // throws out_of_range if the line isn't found, and the loop above has checked that a File plan
  // writes it.
  earlier.erase(earlier.find("step = 'file'\n"), std::string("step = 'file'\n").size());
  const SweepPlan old = back(earlier);
  EXPECT_EQ(old.step, StepChoice::File);
  EXPECT_EQ(Identity(old), fileStep);
  plan.step = StepChoice::Auto;
  // The other choices do count: the same cases run at another step give other rows and must not be
  // mixed in one folder.
  EXPECT_NE(Identity(plan), fileStep);
  // The share of cases checked is kept for the array's tasks and a later start, not of the
  // identity: a check adds columns, it changes no row's measures.
  plan.checkStepPercent = 12.5;
  const std::string checked = SweepToml(plan);
  EXPECT_NE(checked.find("check_step_percent = 12.5"), std::string::npos) << checked;
  EXPECT_EQ(back(checked).checkStepPercent, 12.5);
  SweepPlan unchecked = plan;
  unchecked.checkStepPercent = 0;
  EXPECT_EQ(Identity(back(checked)), Identity(unchecked));
  std::string bad = checked;
  // Turns 12.5 into 250, a share above 100 percent; the reader must refuse the file and name the
  // key at fault.
  bad.replace(bad.find("12.5"), 4, "250");
  WriteFile(path, bad);
  std::string why;
  EXPECT_FALSE(ReadSweepToml(path, why));
  EXPECT_NE(why.find("check_step_percent"), std::string::npos) << why;
}

TEST(SweepStepCheck, ChoosesAnEvenlySpacedShareOfTheCasesFromCaseOne) {
  struct Share {
    const char* text;
    std::vector<int> checked;  // of cases 1 to 10
  } shares[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"100%", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"50%", {1, 3, 5, 7, 9}},
      {"30%", {1, 4, 7}},
      {"12.5%", {1, 9}},
      {"10%", {1}},
      {"0.0001%", {1}},
  };
  for (const Share& s : shares) {
    SCOPED_TRACE(s.text);
    SweepPlan plan;
    const auto percent = ParseCheckStep(s.text);
    ASSERT_TRUE(percent);
    plan.checkStepPercent = *percent;
    std::vector<int> checked;
    for (int k = 1; k <= 10; ++k) {
      if (StepChecked(plan, k)) checked.push_back(k);
    }
    EXPECT_EQ(checked, s.checked);
  }
  // Every tenth case of a thousand, exactly.
  SweepPlan tenth;
  tenth.checkStepPercent = 10;
  int count = 0;
  // StepChecked adds 1 or 0 for each case. Over a thousand cases a rounding drift in the spacing
  // would show as a count other than 100.
  for (int k = 1; k <= 1000; ++k) count += StepChecked(tenth, k);
  EXPECT_EQ(count, 100);
  // A plan that asks for no check checks nothing, not even case 1, which any accepted share
  // includes.
  EXPECT_FALSE(StepChecked(SweepPlan{}, 1));
  // A percent sign is required, and the number must be above zero and at most 100. Very small
  // shares are refused too: 0.0001% is accepted above, 0.00004% is not.
  for (const char* bad :
       {"0%", "-5%", "101%", "10", "ten%", "%", "0.00001%", "1e-10%", "0.00004%", "nan%"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseCheckStep(bad));
  }
}

// A working folder with a steep bed and a base case of a short implicit run.
struct StepCase {
  TempDir dir;
  Params params;
  StepCase() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
    params.EndTime = "1";
  }
  // Writes the file anew at each call, so a change to params takes effect at the next ParamPath or
  // Sweep and not in a file already written.
  std::string ParamPath(const std::string& name = "base.prm") {
    WriteFile(dir / name, params.Bytes());
    return (dir / name).string();
  }
  // The common options go in front of the test's own. The program runs inside the temporary
  // folder, so a relative out-dir such as "file" is found at dir / "file".
  Result Sweep(const std::string& out, std::vector<std::string> args) {
    args.insert(args.begin(), {"--param", ParamPath(), "--out-dir", out, "--quiet"});
    return RunSweepExe(args, dir.path());
  }
};

// `--step proposal` runs the rows of a sweep whose parameter file holds the proposal, as every
// sweep ran before; each choice's rows are dorv-batch's with the same --step.
TEST(SweepCommand, StepChoicesRunTheRowsOfDorvBatchWithTheSameStep) {
  StepCase c;
  c.params.DeltaT = *dorv::ProposeTimeStep(c.params.InitLen, c.params.Nodes);
  const std::vector<std::string> vary{"--vary", "TauY=10,40", "--jobs", "2"};
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), vary.begin(), vary.end());
    return extra;
  };
  ASSERT_EQ(c.Sweep("file", with({"--step", "file"})).code, 0);
  // The file's step now differs from the proposal, so equal summaries show that --step proposal
  // ignores DeltaT and works out the same step itself.
  c.params.DeltaT = "0.0004";
  ASSERT_EQ(c.Sweep("proposal", with({"--step", "proposal"})).code, 0);
  EXPECT_EQ(WithoutWallTimes(ReadFile(c.dir / "proposal" / "summary.csv")),
            WithoutWallTimes(ReadFile(c.dir / "file" / "summary.csv")));
  ASSERT_EQ(c.Sweep("default", vary).code, 0);
  EXPECT_NE(ReadFile(c.dir / "default" / "sweep.toml").find("step = 'auto'"), std::string::npos);
  // The estimate counts the steps each case will take.
  std::vector<std::string> told{"--param", c.ParamPath(), "--out-dir", "told"};
  told.insert(told.end(), vary.begin(), vary.end());
  // Run directly and not through Sweep, which adds --quiet; the estimate is read from stderr.
  const Result estimated = RunSweepExe(told, c.dir.path());
  ASSERT_EQ(estimated.code, 0) << estimated.err;
  const double autoStep =
      *dorv::ParseNumber(*dorv::ProposeTimeStepOrSayWhy(c.params.InitLen, c.params.Nodes, 30).text);
  char nodeSteps[32];
  // Two cases of 21 nodes, each with the steps needed for an end time of 60 in the unit of the
  // step. A last partial step counts as a whole one, hence ceil: 60 / 0.7 = 85.7 would be 86 steps
  // and 2 * 21 * 86 = 3612 node-steps, printed as 3.61e+03.
  std::snprintf(nodeSteps, sizeof nodeSteps, "%.3g", 2 * 21 * std::ceil(60 / autoStep));
  EXPECT_NE(estimated.err.find(std::string("2 cases to run, up to ") + nodeSteps + " node-steps"),
            std::string::npos)
      << estimated.err;

  // Each case its own proposal: the node count varied.
  for (const char* step : {"auto", "proposal"}) {
    SCOPED_TRACE(step);
    const std::string out = std::string("nodes-") + step;
    const Result r = c.Sweep(out, {"--vary", "Nodes=21,41", "--step", step});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = SummaryRows(c.dir / out / "summary.csv", 1);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& [n, row] : rows) {
      SCOPED_TRACE(n);
      Params p = c.params;
      // Only the node count is changed; DeltaT stays at 0.0004, so agreement with the sweep's row
      // depends on both programs deriving the step from --step.
      p.Nodes = row.values[0];
      WriteFile(c.dir / "case.prm", p.Bytes());
      const Result b = RunBatchExe({"--param", (c.dir / "case.prm").string(), "--quiet", "--scheme",
                                    "implicit", "--step", step},
                                   c.dir.path());
      ASSERT_EQ(b.code, 0) << b.err;
      EXPECT_EQ(b.err, DepositLinesOf(row));
    }
  }
  // The exported case holds the step it ran with.
  const Result exported =
      RunSweepExe({"--export-case", "2", "exported", "--out-dir", "nodes-auto"}, c.dir.path());
  ASSERT_EQ(exported.code, 0) << exported.err;
  dorv::InputTexts texts;
  dorv::LoadParam((c.dir / "exported" / "dorvparm.prm").string(), texts);
  EXPECT_EQ(texts.Nodes, "41");
  // Case 2 has 41 nodes, so its exported DeltaT is 30 times the proposal for 41 nodes and not the
  // base's 0.0004.
  EXPECT_EQ(texts.DeltaT, *dorv::ProposeTimeStepOrSayWhy(c.params.InitLen, "41", 30).text);

  // Exit code 1 stands for arguments that can't be understood, 2 for arguments that parse but
  // contradict each other in the plan. In either case no output folder may be left behind.
  struct Refusal {
    std::vector<std::string> args;
    int code;
    const char* says;
  } refusals[] = {
      {{"--vary", "DeltaT=0.001,0.002", "--step", "auto"}, 2, "give --step file"},
      {{"--vary", "TauY=10", "--step", "longest"}, 1, "unknown step 'longest'"},
      {{"--vary", "TauY=10", "--check-step", "half"}, 1, "--check-step takes a percent"},
      // A share that would check no case, not even case 1.
      {{"--vary", "TauY=10", "--check-step", "1e-10%"}, 1, "--check-step takes a percent"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.says);
    const Result got = c.Sweep("refused", r.args);
    EXPECT_EQ(got.code, r.code);
    EXPECT_NE(got.err.find(r.says), std::string::npos) << got.err;
    EXPECT_FALSE(fs::exists(c.dir / "refused"));
  }
  // A sweep file names its step.
  const Result other = RunSweepExe(
      {"--sweep", "default/sweep.toml", "--out-dir", "default", "--quiet", "--step", "proposal"},
      c.dir.path());
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("--sweep names its step (auto)"), std::string::npos) << other.err;
  const Result export_step = RunSweepExe(
      {"--export-case", "1", "x", "--out-dir", "default", "--step", "auto"}, c.dir.path());
  EXPECT_EQ(export_step.code, 1);
}

// --check-step 50%: cases 1 and 3 of four run again at half their step, their columns the
// differences, extrapolations and errors dorv-batch --check-step writes into run.json for the
// same case.
TEST(SweepCommand, CheckStepFillsItsColumnsForTheChosenCasesAsDorvBatchChecksThem) {
  StepCase c;
  const Result r = c.Sweep("checked", {"--vary", "TauY=10,20,30,40", "--check-step", "50%"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("step check of 2 cases at half the step: largest estimated error "),
            std::string::npos)
      << r.out;
  EXPECT_NE(ReadFile(c.dir / "checked" / "sweep.toml").find("check_step_percent = 50"),
            std::string::npos);
  const auto rows = SummaryRows(c.dir / "checked" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 4u);
  // Starts below any relative error, so that even an error of zero is taken as the first largest.
  double largest = -1;
  int largestCase = 0;
  std::string largestMeasure;
  for (const auto& [n, row] : rows) {
    SCOPED_TRACE(n);
    if (n % 2 == 0) {
      for (const dorv::StepCheckMeasure& col : dorv::kStepCheckMeasures) {
        // NaN marks a case that wasn't checked. It equals nothing, itself included, so isnan is
        // needed here and not a comparison.
        EXPECT_TRUE(std::isnan(row.*col.difference)) << col.measure;
        EXPECT_TRUE(std::isnan(row.*col.extrapolated)) << col.measure;
        EXPECT_TRUE(std::isnan(row.*col.error)) << col.measure;
      }
      continue;
    }
    Params p = c.params;
    p.TauY = row.values[0];
    // Each case gets its own folder, so that one run.json doesn't overwrite another.
    const fs::path out = c.dir / ("batch" + std::to_string(n));
    fs::create_directories(out);
    WriteFile(out / "run.prm", p.Bytes());
    const Result b =
        RunBatchExe({"--param", (out / "run.prm").string(), "--out-dir", out.string(), "--quiet",
                     "--tidy", "--check-step", "--scheme", "implicit", "--step", "auto"},
                    c.dir.path());
    ASSERT_EQ(b.code, 0) << b.err;
    const auto run = nlohmann::json::parse(ReadFile(out / "run.json"));
    const auto& measures = run["step_check"]["measures"];
    for (const dorv::StepCheckMeasure& col : dorv::kStepCheckMeasures) {
      SCOPED_TRACE(col.measure);
      const auto& m = measures[col.measure];
      // Exact equality of doubles: the value must survive both the CSV and the JSON text without
      // losing a digit.
      EXPECT_EQ(row.*col.difference, m["difference"].get<double>());
      EXPECT_EQ(row.*col.extrapolated, m["extrapolated"].get<double>());
      EXPECT_EQ(row.*col.error, m["error"].get<double>());
      // For an error proportional to the step, halving the step removes half of it. Values of 10.2
      // at the full step and 10.1 at half differ by 0.1 in size, the value at no step is 10.0, and
      // the full step's error is 0.2, twice the difference.
      EXPECT_EQ(row.*col.error, 2 * row.*col.difference);
      const double relative = std::fabs(m["error"].get<double>() / m["extrapolated"].get<double>());
      // The strict comparison keeps the first case and measure on a tie, and passes over the NaN
      // that 0 / 0 gives for a measure whose error and extrapolated value are both zero.
      if (relative > largest) {
        largest = relative;
        largestCase = n;
        largestMeasure = col.measure;
      }
    }
  }
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.3g", largest * 100);
  // The sweep's sentence is rebuilt from dorv-batch's figures, so the percentage, the measure and
  // the case number must all agree with the maximum found here.
  EXPECT_NE(r.out.find(std::string("largest estimated error ") + percent + " % (" + largestMeasure +
                       " of case " + std::to_string(largestCase) +
                       "; twice the difference, of the value at no step)\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
