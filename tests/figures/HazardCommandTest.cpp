// dorv-plot's hazard figures and report as a user meets them: the exceedance and sensitivity
// figures with their tables, --at, and a report that holds every section, inline figures only,
// and escapes what it shows; opened in a headless browser when one is installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QXmlStreamReader>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "figures/FiguresTestSupport.h"
#include "formats/Provenance.h"

namespace {

using dorvtest::Plot;
using dorvtest::PlotOutcome;
using dorvtest::ReadFile;
using dorvtest::SampleRun;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

// Drives dorv-plot in-process through Plot() and holds its exit status, its two output streams and
// the files it writes against hand-made sweeps whose answers can be worked out on paper. A sweep
// test writes summary.csv and sweep.toml into its own TempDir, runs the command there and searches
// the tables, SVGs or report.html for exact pieces of text, so a change of wording or number
// format shows up here. Later calls in a test often reuse the folder and overwrite the earlier
// output, so each result has to be read before the next call. CheckReport and Screenshot examine a
// report that is already written. The rows written below depend on the column order of this
// header.
constexpr const char* kHeader =
    "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
    "max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason,deposit_length_m\n";

// Runout falling with TauY; case 4 unsound, case 5 refused, and a message that HTML must escape.
void WriteSweep(const fs::path& dir) {
  // The sound rows are cases 1, 2, 3 and 6. In them front_m is runout_m plus 1000, so a figure
  // that took the wrong column would give other numbers, and the final depth rises 2, 3, 4, 5
  // while the runout falls 500, 400, 300, 100. The unsound and refused rows leave their results
  // empty, yet keep the 13 fields of the header.
  WriteFile(dir / "summary.csv", std::string(kHeader) +
                                     "1,100,complete,,10,1500,0,500,1,2,0.1,at_rest,300\n"
                                     "2,200,complete,,20,1400,0,400,1,3,0.1,at_rest,250\n"
                                     "3,300,out_of_gas,,30,1300,0.1,300,1,4,0.1,end_time,200\n"
                                     "4,400,unsound,\"<b>bad</b> & worse\",3,,,,,,0.1,unsound,\n"
                                     "5,500,refused,no,,,,,,,0.000,,\n"
                                     "6,600,complete,,40,1100,0,100,1,5,0.1,at_rest,100\n");
  // The version carries a tag so that the report has to escape text from sweep.toml as well as the
  // messages from summary.csv.
  WriteFile(dir / "sweep.toml",
            "version = \"9.9<script>\"\nsample = \"grid\"\n[base]\nTauY = \"100\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"100:600:6\"\n");
}

// Adds nothing to the base suite. The sheets of its run_ are copied where a test needs real
// profiles or a front history; the other tests use only their own folders.
class HazardCommand : public dorvtest::SampleRunSuite {};

// The same sweep is plotted twice, first without and then with the cases' sheets, to show what the
// sheets add to the exceedance table.
TEST_F(HazardCommand, ExceedanceAndSensitivityAreDrawnWithTheirTables) {
  TempDir dir;
  WriteSweep(dir.path());
  const std::string summary = (dir / "summary.csv").string();
  // One call asks for both figures; each comes as a PNG, an SVG and a CSV, written beside the
  // summary because no --out-dir is given.
  PlotOutcome o = Plot({"--sweep", summary, "--exceedance", "--sensitivity", "--at", "1300"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  for (const char* f : {"exceedance.png", "exceedance.svg", "exceedance.csv", "sensitivity.png",
                        "sensitivity.svg", "sensitivity.csv"}) {
    EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
  // Three of the four sound cases reach 1300 m; the unsound and refused are no runouts.
  EXPECT_NE(o.out.find("P(front_m >= 1300 m) = 0.750 (90 % Wilson band "), std::string::npos)
      << o.out;
  // Sound covers out_of_gas as well as complete. Case 3 stopped at exactly 1300 m and counts,
  // since the comparison is >=; with cases 1 and 2 that makes 3 / 4 = 0.750, and case 6 at 1100 m
  // falls short.
  EXPECT_NE(o.out.find("3 of 4 sound cases; counted apart: 1 unsound, 1 refused"),
            std::string::npos)
      << o.out;
  // No cases folder exists at this point, so the command still succeeds but warns that it has no
  // sheets to work from.
  EXPECT_NE(o.err.find("no kept sheets"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("1 case(s) unsound, counted apart"), std::string::npos);
  const std::string sens = ReadFile(dir / "sensitivity.csv");
  // The columns end with the coefficient and the number of cases, here the 4 sound ones. TauY goes
  // 100, 200, 300, 600 while the runout goes 500, 400, 300, 100, which is not a straight line;
  // exactly -1 therefore shows that the order of the values is compared, not their sizes. The
  // final depth rises at each step and gives 1.
  EXPECT_NE(sens.find("TauY,runout_m,-1,4\n"), std::string::npos) << sens;
  EXPECT_NE(sens.find("TauY,max_final_depth_m,1,4\n"), std::string::npos) << sens;

  // Kept sheets: the envelope's rows join the table.
  for (const char* n : {"1", "2", "3", "6"}) {
    // A kept sheet lies at cases/case-<case>/outfile.csv. The four sound cases get copies of one
    // and the same sheet, so only the presence of envelope rows can be checked below, not a spread
    // between cases.
    fs::create_directories(dir / "cases" / (std::string("case-") + n));
    fs::copy_file(run_->OutSheet(), dir / "cases" / (std::string("case-") + n) / "outfile.csv");
  }
  o = Plot({"--sweep", summary, "--exceedance"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(o.err.find("no kept sheets"), std::string::npos) << o.err;
  EXPECT_NE(ReadFile(dir / "exceedance.csv").find("\nthickness_envelope,"), std::string::npos);
}

// A sample of more cases than a figure can show: the curves are thinned and say so in the table,
// the figure and the report; the --at line counts every case, and the rows on both sides of its
// location are kept.
TEST_F(HazardCommand, LargeSampleIsThinnedAndSaysSoWithTheAtLocationKept) {
  TempDir dir;
  std::string csv = kHeader;
  // Case i has its front at 1000 + 2i m and a runout of i m, so fronts lie 2 m apart and a
  // probability at any location follows from counting cases.
  for (int i = 1; i <= 6000; ++i) {
    const std::string n = std::to_string(i);
    csv += n + ',' + n + ",complete,,10," + std::to_string(1000 + 2 * i) + ",0," +
           std::to_string(i) + ",1,2,0.1,at_rest,100\n";
  }
  WriteFile(dir / "summary.csv", csv);
  WriteFile(dir / "sweep.toml",
            "version = \"1.0\"\nsample = \"random:6000:1\"\n[base]\nTauY = \"100\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"1:6000\"\n");
  const std::string summary = (dir / "summary.csv").string();
  // 3001 m falls between two cases: case 1000 stopped at 3000 m and case 1001 at 3002 m. Cases
  // 1001 to 6000 reach it, 5000 of 6000, which is 0.833.
  const PlotOutcome o = Plot({"--sweep", summary, "--exceedance", "--at", "3001"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.out.find("P(front_m >= 3001 m) = 0.833 (90 % Wilson band "), std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("5000 of 6000 sound cases"), std::string::npos) << o.out;
  const std::string table = ReadFile(dir / "exceedance.csv");
  // The front curve counts cases at or beyond x: 5001 / 6000 = 0.8335 at 3000 m and 5000 / 6000 at
  // 3002 m. The runout curve counts only those strictly beyond: 5999 / 6000 at 1 m and 0 at 6000
  // m, so its two ends survive the thinning. A _thinned row has no x_m; it gives 0.001 as its
  // value and the 6000 cases.
  for (const char* row :
       {"\nfront_reaches,3000,0.8335,", "\nfront_reaches,3002,0.8333333333333334,",
        "\nrunout_exceedance,1,0.9998333333333334,", "\nrunout_exceedance,6000,0,",
        "\nrunout_exceedance_thinned,,0.001,,,6000,", "\nfront_reaches_thinned,,0.001,,,6000,"}) {
    EXPECT_NE(table.find(row), std::string::npos) << row;
  }
  // The leading > ties the match to the start of a text element, so the words must open the note
  // as drawn.
  EXPECT_NE(ReadFile(dir / "exceedance.svg").find(">Thinned: runout curve to "), std::string::npos);
  const PlotOutcome r = Plot({"--report", dir.path().string()});
  ASSERT_EQ(r.status, dorv::app::kExitOk) << r.err;
  const std::string html = ReadFile(dir / "report.html");
  // The apostrophe is expected as &#39; because the sentence passes through the report's HTML
  // escaping.
  EXPECT_NE(html.find("<p>The table counts every case. The figure&#39;s curves: Thinned: runout "
                      "curve to "),
            std::string::npos);
}

// Named locations: a line each, marked on the figure and rows of the table; one off the bed the
// sweep.toml names writes nothing; the report tabulates the locations dorv-sweep recorded.
TEST_F(HazardCommand, NamedLocationsAreToldDrawnTabulatedAndHeldToTheBed) {
  TempDir dir;
  WriteSweep(dir.path());
  // Two nodes, at 0 and 5000 m; these ends are the limits that --at is held to further down.
  WriteFile(dir / "canyon.bed", "2\r\n0 0\r\n5000 -100\r\n");
  // BedFile in [base] is what links the sweep to its bed. WriteSweep's own sweep.toml names none,
  // so it is replaced here; the summary stays as written.
  const std::string toml = "sample = \"grid\"\n[base]\nTauY = \"100\"\nBedFile = \"" +
                           (dir / "canyon.bed").string() +
                           "\"\n[[vary]]\nname = \"TauY\"\nvalues = \"100:600:6\"\n";
  WriteFile(dir / "sweep.toml", toml);
  const std::string summary = (dir / "summary.csv").string();
  // 1450 m is passed by case 1 alone, at 1500 m, hence 1 / 4 = 0.250 for cable-B against 3 / 4 for
  // cable-A.
  PlotOutcome o = Plot({"--sweep", summary, "--exceedance", "--at", "1300=cable-A,1450=cable-B"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.out.find("cable-A: P(front_m >= 1300 m) = 0.750 (90 % Wilson band "),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("cable-B: P(front_m >= 1450 m) = 0.250 (90 % Wilson band "),
            std::string::npos);
  const std::string table = ReadFile(dir / "exceedance.csv");
  // rfind with position 0 can match only at the start, so this compares the table's header line.
  // The location column comes last and is there only when locations are named.
  EXPECT_EQ(table.rfind("curve,x_m,value,lower_90,upper_90,cases,count,location\n", 0), 0u);
  EXPECT_NE(table.find("\nfront_reaches_location,1300,0.75,"), std::string::npos) << table;
  // Read from the end of the row: 4 sound cases, of which 1 reaches the location, then its name.
  EXPECT_NE(table.find(",4,1,cable-B\n"), std::string::npos) << table;
  const std::string svg = ReadFile(dir / "exceedance.svg");
  EXPECT_NE(svg.find(">cable-A 0.750<"), std::string::npos);

  // The plain form keeps its table.
  o = Plot({"--sweep", summary, "--exceedance", "--at", "1300"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  // A bare number must leave the header without a location column, and the SVG rewritten by this
  // call must have lost the label of the call before.
  EXPECT_EQ(
      ReadFile(dir / "exceedance.csv").rfind("curve,x_m,value,lower_90,upper_90,cases,count\n", 0),
      0u);
  EXPECT_EQ(ReadFile(dir / "exceedance.svg").find(">cable-A"), std::string::npos);

  // The output goes to a folder that does not exist yet, so finding it absent afterwards shows
  // that the refusal came before anything was created.
  TempDir figures;
  // The first location is good and the second lies 1 m past the bed's end. One bad entry refuses
  // the whole list: nothing is printed for 1300=a either.
  o = Plot({"--sweep", summary, "--exceedance", "--at", "1300=a,5001=b", "--out-dir",
            (figures / "new").string()});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("dorv-plot: --at 5001=b: outside the bed, which runs from 0 to 5000 m ("),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(fs::exists(figures / "new"));

  // The [hazard] table can simply be appended, as a new table header ends the [[vary]] entry
  // before it. The report is given no --at, so the location it tabulates has to come from here.
  WriteFile(dir / "sweep.toml", toml + "[hazard]\nat = \"1300=cable-A\"\n");
  o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  EXPECT_NE(html.find("Named locations"), std::string::npos);
  EXPECT_NE(html.find("<td>cable-A</td><td>1300</td><td>0.750</td>"), std::string::npos) << html;
}

// Mistakes in the command line end with kExitUsage and a message that names the option; a
// well-formed command on unusable input ends with kExitInput.
TEST_F(HazardCommand, HazardOptionsBelongToASweep) {
  // The paths in these arguments are not created here. The usage status is expected all the same,
  // so the options have to be judged before a file's absence is.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--run", "x", "--exceedance"}, "--exceedance, --at and --sensitivity belong to --sweep"},
      {{"--bed", "x.bed", "--at", "5"}, "--exceedance, --at and --sensitivity belong to --sweep"},
      {{"--sweep", "s.csv", "--at", "far"}, "option '--at' needs a number of metres, not 'far'"},
      {{"--sweep", "s.csv", "--at", "1=a,2=a"}, "--at 1=a,2=a: the name 'a' is given twice"},
      {{"--sweep", "s.csv", "--sensitivity", "--sensitivity"},
       "option '--sensitivity' given twice"},
      {{"--report", "d", "--sweep", "s.csv"},
       "--sweep does not go with --report, which takes only --out-dir"},
  };
  for (const auto& c : cases) {
    const PlotOutcome o = Plot(c.args);
    EXPECT_EQ(o.status, dorv::app::kExitUsage) << c.message;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
  }
  // The command line is correct this time and only the folder's content is at fault, which is why
  // the status differs from the cases above.
  TempDir empty;
  const PlotOutcome o = Plot({"--report", empty.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("neither a run folder"), std::string::npos) << o.err;
}

// What a report must hold: each section, every figure a well-formed inline SVG, no external
// image, script or style sheet, and the texts it shows escaped.
void CheckReport(const std::string& html, const std::vector<std::string>& sections,
                 std::size_t figures) {
  // Matching the whole opening tag keeps a mere link to the section, or its title in the text,
  // from passing as the section.
  for (const std::string& id : sections) {
    EXPECT_NE(html.find("<section id=\"" + id + "\">"), std::string::npos) << id;
  }
  // These searches cover the entire page, the inline figures included. They also catch failed
  // escaping: the <script> in WriteSweep's version would be found here if it reached the page as
  // it is.
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_EQ(html.find("xlink:href=\"http"), std::string::npos);
  std::size_t found = 0;
  for (std::size_t at = html.find("<svg"); at != std::string::npos;
       at = html.find("<svg", at + 1)) {
    // The ASSERT returns from CheckReport only; the calling test carries the failure but goes on
    // to its own checks.
    const std::size_t end = html.find("</svg>", at);
    ASSERT_NE(end, std::string::npos);
    // The 6 is the length of </svg>, so the closing tag is part of the piece parsed. For
    // "<svg></svg>" at position 0, end is 5 and the piece is 11 characters long.
    QXmlStreamReader xml(QByteArray::fromStdString(html.substr(at, end + 6 - at)));
    // An error in the XML also makes atEnd() true, so the loop ends on a broken figure too, and
    // hasError() tells the two apart only after it.
    while (!xml.atEnd()) {
      xml.readNext();
      // An image inside a figure would have to be embedded, never fetched.
      if (xml.isStartElement() && xml.name() == QStringLiteral("image")) {
        EXPECT_TRUE(xml.attributes().value("xlink:href").startsWith(QStringLiteral("data:")));
      }
    }
    EXPECT_FALSE(xml.hasError()) << "figure " << found << ": " << xml.errorString().toStdString();
    ++found;
  }
  // An exact count, so that a figure dropped from the report fails as surely as one too many.
  EXPECT_EQ(found, figures);
}

// The page in a real browser, when one is installed: it loads offline and draws something.
void Screenshot(const fs::path& html, const fs::path& dir) {
  const char* browser = nullptr;
  // There is no break, so when both paths are executable the later one is used.
  for (const char* b : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
    if (access(b, X_OK) == 0) browser = b;
  }
  if (!browser) {
    // The skip marks the calling test as skipped but returns only from this function, so checks
    // placed after a call to Screenshot still run.
    GTEST_SKIP() << "chromium is not installed (Debian: apt-get install chromium): the report "
                    "is not opened in a browser";
  }
  const fs::path shot = dir / "report.png";
  // The browser's profile goes into the test's own folder, so it neither reads nor changes the
  // user's. Chromium does not start as root with its sandbox on, hence the extra flag in that
  // case. Its output is dropped; the exit status and the picture are what is judged.
  std::string cmd = std::string(browser) +
                    " --headless --disable-gpu --disable-quic --no-first-run"
                    " --disable-background-networking --disable-component-update --disable-sync"
                    " --user-data-dir=" +
                    (dir / "profile").string() + " --screenshot=" + shot.string() +
                    " --window-size=1200,4000 " + (geteuid() == 0 ? "--no-sandbox " : "") +
                    "file://" + html.string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  // QImage does not throw on a file that is absent or unreadable but stays null, which the next
  // line turns into a failure. The width is that of --window-size.
  QImage image(QString::fromStdString(shot.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), 1200);
}

// --report alone, with no figure command before it: the three inline figures must be made by the
// report itself.
TEST_F(HazardCommand, SweepReportIsCompleteAndSelfContained) {
  TempDir dir;
  WriteSweep(dir.path());
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  CheckReport(html,
              {"provenance", "inputs", "figures", "exceedance", "sensitivity", "stop-reasons",
               "warnings", "made"},
              3);
  // Two sources of text are followed into the page: the version from sweep.toml, looked for in its
  // escaped form, and the message of case 4, which must not appear as live markup.
  EXPECT_NE(html.find("9.9&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<b>bad</b>"), std::string::npos);
  EXPECT_NE(html.find("<td>end_time</td>"), std::string::npos);
  Screenshot(dir / "report.html", dir.path());
}

// The cases still moving at the end time, and only those, are named as lower bounds, in the
// figure, on stderr and in the report's Warnings, which also give how every case ended: a case
// that came to rest by an out-of-gas test has its final runout.
TEST_F(HazardCommand, TheEndTimeCasesAloneAreNamedAsLowerBoundsAndTheStopReasonsListed) {
  TempDir dir;
  // Outcome and stop reason are set against each other on purpose: cases 2, 3 and 4 are out_of_gas
  // yet came to rest or were ended by a test, while cases 1 and 5 are complete yet still moving at
  // 60 min. Only the stop reason picks out the lower bounds correctly.
  WriteFile(dir / "summary.csv", std::string(kHeader) +
                                     "1,100,complete,,60,1500,0.2,500,1,2,0.1,end_time,300\n"
                                     "2,200,out_of_gas,,4.85,1400,0,400,1,3,0.1,at_rest,250\n"
                                     "3,300,out_of_gas,,30,1300,0,300,1,4,0.1,front_slowed,200\n"
                                     "4,350,out_of_gas,,31,1250,0,250,1,4,0.1,energy_quiet,200\n"
                                     "5,400,complete,,60,1200,0.1,200,1,5,0.1,end_time,100\n"
                                     "6,500,unsound,x,3,,,,,,0.1,unsound,\n"
                                     "7,600,refused,no,,,,,,,0.000,,\n");
  WriteFile(dir / "sweep.toml",
            "sample = \"grid\"\n[[vary]]\nname = \"TauY\"\nvalues = \"100,200\"\n");
  // One wording is expected in three places: on stderr, in the figure and in the report. Only the
  // figure adds the case names, "(1, 5).", so the newline right after the text on stderr matters.
  const std::string lowerBounds =
      "2 case(s) reached the end time still moving: their runout is a lower bound";
  PlotOutcome o = Plot({"--sweep", (dir / "summary.csv").string(), "--exceedance"});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.err.find("dorv-plot: warning: " + lowerBounds + "\n"), std::string::npos) << o.err;
  const std::string svg = ReadFile(dir / "exceedance.svg");
  EXPECT_NE(svg.find(lowerBounds + " (1, 5)."), std::string::npos);
  EXPECT_EQ(svg.find("ran out of time"), std::string::npos);

  o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  const std::size_t warnings = html.find("id=\"warnings\"");
  ASSERT_NE(warnings, std::string::npos);
  // Runs from the section's id to the end of the page, not just to the end of the section.
  const std::string section = html.substr(warnings);
  EXPECT_NE(section.find("<li>" + lowerBounds + "</li>"), std::string::npos) << section;
  // The counts add up to the 7 cases: 2 + 1 + 1 + 1 + 1 + 1. The refused case 7 has an empty stop
  // reason and is counted as one with none, so that no case goes missing from the list.
  EXPECT_NE(section.find("<li>the stop reasons of the 7 cases: 2 end_time (still moving at the "
                         "end time), 1 front_slowed (the out-of-gas test), 1 at_rest (at rest), "
                         "1 energy_quiet (ended by the quiet-energy test), 1 unsound (unsound), "
                         "1 with none (never ran, or a summary without stop reasons)</li>"),
            std::string::npos)
      << section;
  EXPECT_EQ(section.find("<p>None.</p>"), std::string::npos);
  EXPECT_EQ(html.find("ran out of time"), std::string::npos);
}

// A search for a runout of 400 m within 30 %: the cases of 100 to 300 Pa fit (500, 400 and
// 300 m), the unsound one at 400 Pa ends the interval; at HBExp 1 only 200 Pa fits (380 m).
TEST_F(HazardCommand, CalibrationReportRanksTheCasesAndGivesTheSearchsIntervals) {
  TempDir dir;
  // 30 % of 400 m allows 280 to 520 m. At HBExp 0.5 that admits 500, 400 and 300 m and leaves out
  // 100 m; at HBExp 1 it admits 380 m and leaves out 600 and 150 m. Four cases fit, and the
  // unsound one has no runout to compare.
  WriteFile(dir / "summary.csv",
            "case,TauY,HBExp,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason\n"
            "1,100,0.5,complete,,10,1500,0,500,1,2,0.1,at_rest\n"
            "2,200,0.5,complete,,20,1400,0,400,1,3,0.1,at_rest\n"
            "3,300,0.5,out_of_gas,,30,1300,0.1,300,1,4,0.1,end_time\n"
            "4,400,0.5,unsound,bad,3,,,,,,0.1,unsound\n"
            "5,600,0.5,complete,,40,1100,0,100,1,5,0.1,at_rest\n"
            "6,100,1,complete,,10,1500,0,600,1,2,0.1,at_rest\n"
            "7,200,1,complete,,10,1500,0,380,1,2,0.1,at_rest\n"
            "8,600,1,complete,,10,1500,0,150,1,2,0.1,at_rest\n");
  // The [calibration] table brings in the calibration section. With search = true the eight rows
  // are reported as runs of the search, over TauY, with one interval for each HBExp.
  WriteFile(dir / "sweep.toml",
            "version = \"1.0\"\nsample = \"grid\"\n[base]\nXTail = \"0\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"100:600\"\n"
            "[[vary]]\nname = \"HBExp\"\nvalues = \"0.5,1\"\n"
            "[calibration]\ntarget_runout_m = 400.0\ntolerance_percent = 30.0\n"
            "search = true\nbudget = 40\n");
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  // The calibration's own runout figure beside the three of the sweep.
  CheckReport(html, {"provenance", "inputs", "calibration", "figures", "warnings"}, 4);
  // An interval row gives HBExp, the lowest and highest fitting TauY, the number of fits and the
  // neighbours that do not fit. At HBExp 0.5 the fits begin at 100 Pa, the range's own start, so
  // there is no lower neighbour; at HBExp 1 the single fit at 200 Pa lies between 100 and 600 Pa.
  for (const char* text :
       {"Target: runout_m 400 within 30 %.", "4 of 8 cases fit within the tolerance",
        // Ranked by misfit: 400 m first, then 380, then 500 and 300 (25 %) in case order.
        "<tr><td>1</td><td>2</td><td>200</td><td>0.5</td><td>400.00</td><td>0.000</td>",
        "<tr><td>2</td><td>7</td>", "<tr><td>3</td><td>1</td>", "<tr><td>4</td><td>3</td>",
        "No answer: 1 unsound, 0 refused by the input checks, 0 stopped or without a runout.",
        "Search over TauY for runout_m 400 within 30 %: 8 runs of a budget of 40.",
        "<tr><td>0.5</td><td>100</td><td>300</td><td>3</td><td>the range&#39;s start and "
        "400</td></tr>",
        "<tr><td>1</td><td>200</td><td>200</td><td>1</td><td>100 and 600</td></tr>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  // With four fits the ranking must stop at rank 4; a fifth row would be a case outside the
  // tolerance.
  EXPECT_EQ(html.find("<tr><td>5</td>"), std::string::npos) << "a case outside the tolerance";
  EXPECT_NE(html.find("<td>varied</td><td>TauY</td><td>100:600</td><td>Pa</td>"),
            std::string::npos);
  Screenshot(dir / "report.html", dir.path());

  // The runout figure of --sweep takes the same targets from sweep.toml, unless --observed
  // gives its own: 500 m within 1 % holds case 1 alone.
  const std::string summary = (dir / "summary.csv").string();
  // Both passes write runout.svg in the same folder, so the file is read inside the loop, before
  // the next pass replaces it.
  for (const auto& [args, fits] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--sweep", summary}, "fits the target (4)"},
           {{"--sweep", summary, "--observed", "500", "--tolerance", "1"},
            "fits the target (1)"}}) {
    const PlotOutcome p = Plot(args);
    ASSERT_EQ(p.status, dorv::app::kExitOk) << p.err;
    const std::string svg = ReadFile(dir / "runout.svg");
    EXPECT_NE(svg.find(fits), std::string::npos) << fits;
    EXPECT_NE(svg.find(">observed runout"), std::string::npos);
    EXPECT_NE(svg.find("TauY (Pa)"), std::string::npos);
  }
}

// A sample where more cases fit than a person reads: the best thousand are listed, ranked, and a
// line says how many fit in all.
TEST_F(HazardCommand, CalibrationReportListsTheBestThousandOfManyFits) {
  TempDir dir;
  std::string csv =
      "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s,stop_reason\n";
  // Case i misfits by |i - 600| / 400 %: case 600 is the best, 1200 the worst, all fit.
  for (int i = 1; i <= 1200; ++i) {
    // The runouts run from 394.01 m for case 1 to 406 m for case 1200, at most 1.5 % off the
    // target and so well within 30 %. to_string keeps six decimals, enough to hold the steps of
    // 0.01 m apart.
    csv += std::to_string(i) + ",100,complete,,10,1500,0," +
           std::to_string(400 + 0.01 * (i - 600)) + ",1,2,0.1,at_rest\n";
  }
  WriteFile(dir / "summary.csv", csv);
  WriteFile(dir / "sweep.toml",
            "version = \"1.0\"\nsample = \"random:1200:1\"\n[base]\nXTail = \"0\"\n"
            "[[vary]]\nname = \"TauY\"\nvalues = \"10:200\"\n"
            "[calibration]\ntarget_runout_m = 400.0\ntolerance_percent = 30.0\n");
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  // Cases equally far from 600 misfit alike, so those at distance d share ranks 2d and 2d + 1. At
  // d = 500 cases 100 and 1100 share ranks 1000 and 1001, and the cut falls between them; the row
  // for rank 1000 is therefore matched without its case number.
  for (const char* text : {"1200 of 1200 cases fit within the tolerance",
                           "<tr><td>1</td><td>600</td>", "<tr><td>1000</td><td>",
                           "<p>The best 1000 of the 1200 fitting cases are listed; the summary "
                           "holds every case.</p>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  EXPECT_EQ(html.find("<tr><td>1001</td>"), std::string::npos);
}

// A search over two ranges held against a runout and a thickness profile (RMS thickness 1 m, so
// that profile_rms_m is its misfit in per cent over 100): the profile decides case 2, the runout
// case 3. A profile edited since the sweep, or no longer where the sweep read it, ranks nothing:
// the report is refused as dorv-sweep --sweep refuses the folder, and none is written.
TEST_F(HazardCommand, CalibrationReportOfATwoInputSearchWithAProfileTarget) {
  TempDir dir;
  WriteFile(dir / "observed.csv", "location,thickness\n0,1\n100,1\n");
  // A case must meet both targets within 10 %. Case 1 is 0 % off in runout and 5 % in profile,
  // case 4 is 2.5 % and 8 %: these two fit, in that order. Case 2 has the right runout but a
  // profile 50 % off; case 3 has a profile 1 % off but a runout 25 % off.
  WriteFile(dir / "summary.csv",
            "case,TauY,GammaR,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s,profile_rms_m\n"
            "1,100,1,complete,,10,1500,0,400,1,2,0.1,0.05\n"
            "2,200,1,complete,,10,1500,0,400,1,2,0.1,0.5\n"
            "3,100,10,complete,,10,1400,0,300,1,2,0.1,0.01\n"
            "4,200,10,complete,,10,1510,0,410,1,2,0.1,0.08\n");
  // Taken before the profile is edited and captured by the lambda below, so each sweep.toml
  // written here records the checksum of the first content, whatever the path.
  const std::string sha = dorv::FileSha256((dir / "observed.csv").string()).value();
  // The path stands in single quotes, a TOML literal string, in which a backslash is not an
  // escape.
  const auto toml = [&](const std::string& profile) {
    return "version = \"1.0\"\nsample = \"grid\"\n[base]\nXTail = \"0\"\n"
           "[[vary]]\nname = \"TauY\"\nvalues = \"100:200\"\n"
           "[[vary]]\nname = \"GammaR\"\nvalues = \"1:10:log\"\n"
           "[calibration]\ntarget_runout_m = 400.0\ntolerance_percent = 10.0\n"
           "target_profile = '" +
           profile + "'\ntarget_profile_sha256 = '" + sha + "'\nsearch = true\nbudget = 40\n";
  };
  WriteFile(dir / "sweep.toml", toml((dir / "observed.csv").string()));
  PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  std::string html = ReadFile(dir / "report.html");
  // With two searched inputs the fitting region is an area, so the report points to a misfit map
  // instead of listing intervals.
  for (const char* text :
       {"the observed thickness profile", "runout_m 400", "2 of 4 cases fit within the tolerance",
        "<tr><td>1</td><td>1</td><td>100</td><td>1</td>", "<tr><td>2</td><td>4</td>",
        "Search over TauY and GammaR for", "the misfit map shows the region that fits",
        "The misfit over the two searched inputs"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }

  // The first report has to go, or the check that none was written would find the old one.
  fs::remove(dir / "report.html");
  // Same path and form, ten times the thickness: the file still reads as a profile, and only its
  // checksum gives the change away.
  WriteFile(dir / "observed.csv", "location,thickness\n0,10\n100,10\n");
  o = Plot({"--report", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find("target_profile " + (dir / "observed.csv").string() +
                       " is not the file this sweep fitted: its SHA-256 has changed"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(dir / "report.html"));

  // moved.csv is never created, so this time the profile is missing rather than changed, and the
  // message has to name the path that was looked for.
  WriteFile(dir / "sweep.toml", toml((dir / "moved.csv").string()));
  o = Plot({"--report", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitInput);
  EXPECT_NE(o.err.find((dir / "moved.csv").string()), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir / "report.html"));
}

TEST_F(HazardCommand, RunReportNamesVersionDateAndTheBedsChecksum) {
  TempDir dir;
  // A run folder is put together by hand: the two sheets of the suite's run under fixed names,
  // with a run.json that makes it a run rather than a sweep.
  fs::copy_file(run_->OutSheet(), dir / "outfile.csv");
  fs::copy_file(run_->FrontSheet(), dir / "frntfile.csv");
  // Written by hand so that date and checksum are known in advance. The bed file itself is not put
  // in the folder; its nodes stand in points and the checksum is shown as recorded. The & in its
  // path has to come out escaped.
  WriteFile(dir / "run.json",
            R"({"version": "1.0", "date": "2024-01-02T03:04:05Z", "outcome": "complete",
                "inputs": {"TauY": 100}, "units": {"TauY": "Pa"},
                "files": {"output_sheet": "outfile.csv"},
                "bed": {"path": "a&b.bed", "sha256": "abc123",
                        "points": [[-200, 10], [5000, -250]]}})");
  const PlotOutcome o = Plot({"--report", dir.path().string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "report.html");
  CheckReport(html, {"provenance", "inputs", "figures", "stop-reasons", "warnings"}, 3);
  // The TauY row joins two parts of run.json, the value from inputs and the unit from units.
  for (const char* text : {"<td>2024-01-02T03:04:05Z</td>", "<td>abc123</td>", "a&amp;b.bed",
                           "<td>TauY</td><td>100</td><td>Pa</td>"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text;
  }
  Screenshot(dir / "report.html", dir.path());
}

}  // namespace
