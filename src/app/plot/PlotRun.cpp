/*
 * Turns one command line into files on disk: the figures of a run, of a sweep or of a bed alone,
 * or one HTML report. RunPlot parses the options, sets up the signal guard and a Reporter, and
 * hands over to one plotting function, which writes one file after another and asks between them
 * whether a signal came. In a run, a bed problem costs only the figures that need the bed and is
 * remembered in the exit status, whereas a failed write ends the work at once. The two report
 * builders gather HTML sections instead, which PlotReport writes as a single page.
 */
#include "app/plot/PlotRun.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/plot/MisfitMap.h"
#include "app/plot/Ranking.h"
#include "app/plot/Report.h"
#include "figures/Figure.h"
#include "figures/HazardFigures.h"
#include "figures/RunFigures.h"
#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "results/BedPath.h"
#include "results/InputUnits.h"
#include "results/SheetReader.h"
#include "results/ShownCurves.h"
#include "results/SummaryTable.h"
#include "results/SweepStatistics.h"
#include "results/TidyTables.h"
#include "setup/ParamFile.h"
#include "study/SweepRecord.h"

namespace dorv::plot {

namespace {

constexpr const char* kProgram = "dorv-plot";

// Must end with a newline: UsageFault puts its "Try ..." line straight after it, and PrintHelp
// adds one more newline to make the blank line before the description.
constexpr const char* kUsage =
    "usage: dorv-plot --run DIR [--out-file NAME] [--front-file NAME] [--bed FILE | --param FILE]\n"
    "                 [--times LIST] [--exaggerate K] [--map] [--out-dir FIGDIR]\n"
    "       dorv-plot --sweep SUMMARY.csv [--observed M [--tolerance PERCENT]] [--exceedance]\n"
    "                 [--at X] [--sensitivity] [--misfit-map A,B] [--out-dir FIGDIR]\n"
    "       dorv-plot --bed FILE [--map] [--out-dir FIGDIR]\n"
    "       dorv-plot --report DIR [--out-dir FOLDER]\n";

// What --help prints after the usage.
constexpr const char* kDescription =
    "Draws the figures of a run from its output sheet, its front-tracking sheet and its bed file,\n"
    "or of a sweep from its summary, each as a PNG (160 mm wide, 300 dpi) and an SVG file:\n"
    "  elevation  the bed and the mud surface (bed plus thickness) at the chosen times\n"
    "  thickness  thickness against distance at the chosen times, as the output window draws it\n"
    "  yield_strength  (a remoulding run with its tidy tables) each cell's yield strength\n"
    "             along the deposit at the chosen times, from cells.csv\n"
    "  front      front location and front velocity against time\n"
    "  runout     (sweep) runout against each varied input, coloured by outcome; with two\n"
    "             varied inputs also a map of runout over both\n"
    "  map        (--map) the bed's path on the map and the flow's nodes on it at the chosen\n"
    "             times, placed by the BED.path.json that dorv-bed wrote beside the bed\n"
    "  bed        (--bed alone) the bed's profile over the points it was made from, when\n"
    "             dorv-bed made it; with --map also the path on the map\n"
    "  exceedance (--exceedance) P(runout > x) and P(front reaches X) with 90 % Wilson bands,\n"
    "             and the 5/50/95 % final thickness over the kept sheets; exceedance.csv beside\n"
    "             (a curve of more than 5000 points is thinned to what shows, as both say)\n"
    "  sensitivity (--sensitivity) Spearman's rank correlation of each varied input with each\n"
    "             measure; sensitivity.csv beside\n"
    "  misfit-map (--misfit-map A,B) each case's misfit over two varied inputs, the fits marked\n"
    "             and, on a full grid, the tolerance contoured; a panel per value of a third\n"
    "The profile at time zero holds no thicknesses in the sheet; the figures draw the initial\n"
    "deposit from the header's tail position, length and greatest thickness instead.\n"
    "\n"
    "Options:\n"
    "  --run DIR          folder holding the two sheets of a run\n"
    "  --out-file NAME    name of the output sheet (default: outfile.csv)\n"
    "  --front-file NAME  name of the front-tracking sheet (default: frntfile.csv)\n"
    "  --bed FILE         the run's bed file (the sheets do not name it)\n"
    "  --param FILE       the run's parameter file, for the bed file it names (default: DIR/\n"
    "                     dorvparm.prm, else dorvparm.prm in the working directory)\n"
    "  --times LIST       profile times in minutes, comma-separated; the nearest blocks are\n"
    "                     drawn (default: the first, the last and three between)\n"
    "  --exaggerate K     the elevation figure draws thicknesses K times (default: 1)\n"
    "  --map              also draw the map figure (the bed needs its BED.path.json)\n"
    "  --sweep FILE       a sweep's summary\n"
    "  --observed M       the observed runout the sweep aimed at, drawn as a line\n"
    "  --tolerance PERCENT  the tolerance around it in per cent of it, as dorv-sweep takes\n"
    "                     it, drawn as a band (default: 0, no band)\n"
    "  --exceedance       (sweep) the exceedance figure and exceedance.csv\n"
    "  --at X             (sweep) print the probability that the front reaches X m\n"
    "  --sensitivity      (sweep) the rank-correlation figure and sensitivity.csv; of a Saltelli\n"
    "                     design also the Sobol indices (sobol.png, columns of the table)\n"
    "  --misfit-map A,B   (sweep) the misfit map of inputs A and B, against the targets of the\n"
    "                     sweep.toml beside the summary, or the --observed runout\n"
    "  --report DIR       one self-contained report.html of a run folder (sheets and run.json)\n"
    "                     or a sweep folder (summary.csv and sweep.toml)\n"
    "  --out-dir FIGDIR   folder of the figures, made when missing (default: DIR, or the\n"
    "                     summary's folder)\n"
    "  --help             print this description and exit\n"
    "\n"
    "Each figure is written to a side file first and renamed over its final name, so a failure\n"
    "never leaves a half-written figure. Warnings (values that are not numbers, the closing note\n"
    "of an unsound run) go to stderr and onto the figure; the names written go to stdout.\n"
    "Only regular files are read: a sheet, a summary or a bed that is a folder, a device or a\n"
    "FIFO is refused unread, and so is a sheet larger than 4 GiB or a bed larger than 256 MiB.\n"
    "Ctrl-C, SIGTERM or SIGHUP stop it before the next figure: the one being written is\n"
    "completed, no side file is left, and a second signal of the same kind ends at once.\n"
    "\n"
    "Exit statuses:\n"
    "  0  every figure written\n"
    "  1  the command line could not be understood\n"
    "  2  a sheet or the summary is missing, not a regular file, not one of this program, or\n"
    "     incomplete\n"
    "  3  the bed file is missing, refused or does not cover the flow: the figures were drawn\n"
    "     without it (no elevation figure without a bed); or --map found no path file of the\n"
    "     bed that places it on a map (no map figure)\n"
    "  4  a figure could not be written (its name is a device, a FIFO or a folder, left as it\n"
    "     was; the disk is full), or the --out-dir folder could not be made\n"
    "  129  stopped by SIGHUP, 130 by Ctrl-C (SIGINT), 143 by SIGTERM; the figures listed are\n"
    "       whole\n"
    "\n"
    "Example:\n"
    "  dorv-batch --param examples/hb/dorvparm.prm --out-dir /tmp/dorv-out\n"
    "  dorv-plot --run /tmp/dorv-out --param examples/hb/dorvparm.prm\n"
    "  dorv-plot --bed canyon.bed --map\n";

// An empty text means the option was not given, which is unambiguous because ParseOptions refuses
// an empty value. The two sheet names are the exception, as they start with their defaults. The
// optionals keep "not given" apart from a given zero, so --at 0 is a request like any other.
// RunReport also fills one of these by hand, with only the folder set, to reuse the helpers that
// take Options.
struct Options {
  std::string run, sweep, outFile = "outfile.csv", frontFile = "frntfile.csv";
  std::string bed, param, outDir;
  std::vector<double> times;
  std::optional<double> observed, tolerance, exaggerate, at;
  std::string report, misfitMap;
  bool map = false, exceedance = false, sensitivity = false;
  bool help = false;
  // --bed without --run or --sweep: the bed's own figures.
  bool BedAlone() const { return run.empty() && sweep.empty() && !bed.empty(); }
};

// Reads all items or none: one that is no finite number refuses the whole list. For "10,20,30" the
// items start at 0, 3 and 6, and the missing third comma ends the loop. At least one time is
// stored before a list is returned, so an empty Options::times means that --times was not given.
// The order typed is kept, and repeated times are not removed.
std::optional<std::vector<double>> ParseTimes(std::string_view text) {
  std::vector<double> times;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    const std::string_view item =
        text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
    const std::optional<double> t = ParseNumber(item);
    if (!t || !std::isfinite(*t)) return std::nullopt;
    times.push_back(*t);
    if (comma == std::string_view::npos) return times;
    pos = comma + 1;
  }
}

// Returns an empty text on success, else the problem for UsageFault. The loop reads the words one
// by one, and the checks after it judge which options go together. The set `seen` holds views into
// argv, which outlives it; it serves both to refuse an option given twice and to tell afterwards
// what was typed.
std::string ParseOptions(int argc, char** argv, Options& opt) {
  std::set<std::string_view> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Ends the parsing at once, so --help works on a line whose options would not go together. A
    // fault in a word before it is still reported first.
    if (arg == "--help") {
      opt.help = true;
      return {};
    }
    if (arg == "--map" || arg == "--exceedance" || arg == "--sensitivity") {
      if (!seen.insert(arg).second) return "option '" + std::string(arg) + "' given twice";
      (arg == "--map" ? opt.map : arg == "--exceedance" ? opt.exceedance : opt.sensitivity) = true;
      continue;
    }
    // Stays null for the options whose value is a list or a number; these are read further down. A
    // word that matches no option is refused before the checks for a repeat or a missing value, so
    // an unknown word at the end of the line is called unknown, not short of a value.
    std::string* value = nullptr;
    if (arg == "--run") value = &opt.run;
    else if (arg == "--sweep") value = &opt.sweep;
    else if (arg == "--out-file") value = &opt.outFile;
    else if (arg == "--front-file") value = &opt.frontFile;
    else if (arg == "--bed") value = &opt.bed;
    else if (arg == "--param") value = &opt.param;
    else if (arg == "--out-dir") value = &opt.outDir;
    else if (arg == "--report") value = &opt.report;
    else if (arg == "--misfit-map") value = &opt.misfitMap;
    else if (arg != "--times" && arg != "--observed" && arg != "--tolerance" &&
             arg != "--exaggerate" && arg != "--at") {
      return app::UnknownOption(arg);
    }
    if (!seen.insert(arg).second) return "option '" + std::string(arg) + "' given twice";
    if (i + 1 >= argc) return app::NeedsAValue(arg);
    // The next word is the value whatever it begins with, which is what lets a negative location
    // such as --at -50 through. The index moves on, so the loop does not read the value as an
    // option.
    const std::string_view text = argv[++i];
    if (value) {
      if (text.empty()) return app::NeedsAValue(arg);
      *value = text;
    } else if (arg == "--times") {
      std::optional<std::vector<double>> times = ParseTimes(text);
      if (!times) {
        return "--times needs minutes separated by commas, not '" + std::string(text) + "'";
      }
      opt.times = std::move(*times);
    } else {
      const std::optional<double> v = ParseNumber(text);
      if (arg == "--exaggerate") {
        // Written as "not greater than zero" so that NaN, for which every comparison is false, is
        // refused as well. Infinity passes that test and needs the one after it.
        if (!v || !(*v > 0) || !std::isfinite(*v)) {
          return "--exaggerate needs a factor greater than zero, not '" + std::string(text) + "'";
        }
        opt.exaggerate = *v;
        continue;
      }
      // Zero is allowed here, unlike for the exaggeration: it means a target line without a band.
      // The other two numbers, --observed and --at, are metres and may have either sign.
      if (arg == "--tolerance") {
        if (!v || !std::isfinite(*v) || *v < 0) {
          return "option '--tolerance' needs a per cent of the observed runout (not negative), "
                 "not '" +
                 std::string(text) + "'";
        }
      } else if (!v || !std::isfinite(*v)) {
        return "option '" + std::string(arg) + "' needs a number of metres, not '" +
               std::string(text) + "'";
      }
      (arg == "--observed" ? opt.observed : arg == "--at" ? opt.at : opt.tolerance) = *v;
    }
  }
  // Has to come before the checks below, which would demand --run or --sweep. Since `seen` is
  // sorted, the option named in the message is the first one in alphabetical order, not the first
  // one typed.
  if (!opt.report.empty()) {
    for (const std::string_view other : seen) {
      if (other != "--report" && other != "--out-dir") {
        return std::string(other) + " does not go with --report, which takes only --out-dir";
      }
    }
    return {};
  }
  // Tests whether --at was given, not its value, so --at 0 counts too.
  const bool hazard = opt.exceedance || opt.sensitivity || opt.at;
  if (hazard && opt.sweep.empty()) return "--exceedance, --at and --sensitivity belong to --sweep";
  if (!opt.misfitMap.empty() && opt.sweep.empty()) return "--misfit-map belongs to --sweep";
  // Settled before the test for --run or --sweep, which a bed alone would fail. --map is missing
  // from the list because the bed's path can be drawn without a run. The options that belong to a
  // sweep's statistics were refused just above.
  if (opt.BedAlone()) {
    for (const char* runOnly : {"--out-file", "--front-file", "--param", "--times", "--exaggerate",
                                "--observed", "--tolerance"}) {
      if (seen.count(runOnly)) {
        return std::string(runOnly) + " belongs to --run or --sweep, not to --bed alone";
      }
    }
    return {};
  }
  // The two are equal when both are empty and when both are given, so this one test refuses none
  // as well as two. Past it exactly one is set, which RunPlot relies on when it chooses between
  // them.
  if (opt.run.empty() == opt.sweep.empty()) return "give one of --run DIR and --sweep FILE";
  if (!opt.bed.empty() && !opt.param.empty()) return "give --bed or --param, not both";
  if (!opt.sweep.empty()) {
    // Asks `seen` and not the fields, because the sheet names hold their defaults even when nobody
    // typed them.
    for (const char* runOnly :
         {"--out-file", "--front-file", "--bed", "--param", "--times", "--exaggerate", "--map"}) {
      if (seen.count(runOnly)) return std::string(runOnly) + " belongs to --run, not --sweep";
    }
  } else if (seen.count("--observed") || seen.count("--tolerance")) {
    return "--observed and --tolerance belong to --sweep";
  }
  if (opt.tolerance && !opt.observed) return "--tolerance needs --observed";
  return {};
}

// The folder part of a path. With '/' as the separator, "/tmp/s.csv" gives "/tmp" and "s.csv"
// gives ".". A file directly under the root, "/s.csv", needs its own case: cutting before a
// separator at position 0 would leave an empty name instead of "/".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return std::string(1, kPathSeparator);
  return path.substr(0, slash);
}

// The bed the run recorded in run.json beside its sheets, when that run.json is of these sheets:
// no file to find, and the bed as it was when the run read it; with the file it was read from
// and its SHA-256 then, where run.json has them.
bool BedFromRunRecord(const Options& opt, BedLine& bed, std::string& file, std::string& sha) {
  std::string text;
  if (ReadRegularFile(JoinPath(opt.run, kTidyRunName), text, 1 << 28) != RegularRead::kRead) {
    return false;
  }
  // Told not to throw, the parser returns a discarded value for malformed text. That is no object,
  // so the next line turns it away as it does an array or a number.
  const nlohmann::json run = nlohmann::json::parse(text, nullptr, false);
  if (!run.is_object()) return false;
  const auto files = run.find("files");
  const auto record = run.find("bed");
  if (files == run.end() || record == run.end() || !record->is_object()) return false;
  // The record counts only for the sheet it names. With --out-file second.csv and a run.json that
  // names outfile.csv, the bed is not taken from here and the caller looks for a bed file instead.
  if (files->value("output_sheet", std::string()) != opt.outFile) return false;
  const auto points = record->find("points");
  if (points == record->end() || !points->is_array()) return false;
  // Collected aside and moved into `bed` only when every point is a pair of numbers. One bad point
  // rejects the record, and the caller's bed stays as it was, ready for the search for a bed file.
  BedLine read;
  for (const nlohmann::json& p : *points) {
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number()) return false;
    read.loc.push_back(p[0].get<double>());
    read.elev.push_back(p[1].get<double>());
  }
  if (read.Empty()) return false;
  bed = std::move(read);
  // Gives an empty text when the key is missing or not a string. The caller takes an empty
  // checksum as "nothing to compare" and an empty file name as "no bed file" for the map.
  const auto member = [&](const char* key) {
    const auto it = record->find(key);
    return it != record->end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  file = member("absolute_path");
  sha = member("sha256");
  return true;
}

// The path file of the bed, when it places the bed on a map; else empty with `problem` set.
bool MapPathOf(const std::string& bedFile, BedPath& path, std::string& problem) {
  if (bedFile.empty()) {
    problem = "no bed file to find its path file beside";
    return false;
  }
  // Two outcomes are kept apart: a path file that cannot be used comes back as a fault, while one
  // that is not there leaves `found` false without a fault. Each gets its own message.
  bool found = false;
  if (std::string fault = ReadBedPathBeside(bedFile, path, found); !fault.empty()) {
    problem = fault;
    return false;
  }
  if (!found) {
    problem = "no path file " + BedPathFileName(bedFile) + " beside the bed (dorv-bed writes one)";
    return false;
  }
  // A path file can exist and still hold no position on a map, as it does for a bed made from a
  // profile. Reaching the end therefore means both that the file was read and that it can be drawn
  // on a map.
  if (!path.OnMap()) {
    problem = BedPathFileName(bedFile) + ": the bed was made from a profile, which is on no map";
    return false;
  }
  return true;
}

// The bed file of the run: given, or named by the parameter file. Empty with `problem` set when
// there is none to read.
std::string FindBedFile(const Options& opt, std::string& problem) {
  if (!opt.bed.empty()) return opt.bed;
  std::string param = opt.param;
  if (param.empty()) {
    // Tried only when neither --bed nor --param was given. The run's own folder comes first, so a
    // parameter file that happens to lie in the working directory is used only when the run has
    // none beside its sheets.
    for (const std::string& candidate :
         {JoinPath(opt.run, kParamFileName), std::string(kParamFileName)}) {
      if (IsRegularFile(candidate)) {
        param = candidate;
        break;
      }
    }
  }
  if (param.empty()) {
    problem = "no bed file: the sheets do not name it; give --bed FILE or --param FILE";
    return {};
  }
  InputTexts in;
  const LoadResult loaded = LoadParam(param, in);
  // Only the bed file's name is wanted, so the file need not be complete: one that breaks off
  // after five of its sixteen items is still used, one that gives three is not. When the file was
  // not found at all, NotAFile supplies the reason instead of the loader.
  if (!loaded.found || loaded.itemsRead < 4) {
    problem = "cannot take the bed file from the parameter file '" + param +
              "': " + (loaded.found ? loaded.problem : app::NotAFile(param));
    return {};
  }
  LocateBedFile(in, param);
  return in.BedFile;
}

// The one place where this code prints while it draws: names of finished files to stdout, warnings
// and faults to stderr. It keeps references to both streams, so they must outlive it. The writing
// methods print their own fault and return false, which the callers turn into the exit status for
// result files.
class Reporter {
 public:
  Reporter(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}
  void Warn(const std::string& text) {
    // The set remembers each text for the life of the Reporter. Several figures drawn from the
    // same sheet can give the same warning, and it is then printed once.
    if (said_.insert(text).second) err_ << kProgram << ": warning: " << text << '\n';
  }
  void Warn(const Warnings& warnings) {
    for (const std::string& w : warnings) Warn(w);
  }
  std::ostream& Out() { return out_; }
  // A table beside the figures, through a side file as they are.
  bool WriteTable(const std::string& bytes, const std::string& dir, const char* name) {
    const std::string path = JoinPath(dir, name);
    // The name is printed only after the write succeeded, so a reader of stdout does not get the
    // name of a file that failed.
    if (std::string fault = ReplaceFileSafely(path, bytes); !fault.empty()) {
      app::Say(err_, kProgram, fault);
      return false;
    }
    out_ << path << '\n' << std::flush;
    return true;
  }
  // Prints the fault and hands the status back, so that a caller can report and leave in one
  // return statement.
  int Fail(int status, const std::string& text) {
    app::Say(err_, kProgram, text);
    return status;
  }
  // Both files of a figure; false (after the message) when one could not be written.
  bool Write(const Figure& figure, const std::string& dir, const char* name) {
    const std::string base = JoinPath(dir, name);
    const std::string fault = WriteFigure(figure, base, QString::fromLatin1(name));
    if (!fault.empty()) {
      app::Say(err_, kProgram, fault);
      return false;
    }
    // Told at once: a reader of the names (a pipe) has them as the files are done.
    out_ << base << ".png\n" << base << ".svg\n" << std::flush;
    return true;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  std::set<std::string> said_;
};

// The final profile of each sound case whose sheets were kept (dorv-sweep --keep-sheets writes
// them to cases/case-N beside the summary); none, with a warning, when none were.
ThicknessEnvelope KeptEnvelope(const std::string& sweepDir, const HazardSample& sample,
                               Warnings& warnings) {
  const std::string cases = JoinPath(sweepDir, "cases");
  if (!IsDirectory(cases)) {
    warnings.push_back("no kept sheets in " + cases +
                       " (dorv-sweep --keep-sheets): the thickness envelope is not drawn");
    return {};
  }
  std::vector<ProfileBlock> finals;
  std::size_t missing = 0;
  for (const std::string& name : sample.soundNames) {
    OutputSheet sheet;
    const std::string path = JoinPath(JoinPath(cases, "case-" + name), "outfile.csv");
    // The order of the tests matters: the name must be a regular file before it is opened, and the
    // sheet must have been read before its blocks are looked at. The last test guarantees that the
    // call to back() below has a block to return.
    if (!IsRegularFile(path) || !ReadOutputSheet(path, sheet).empty() || sheet.blocks.empty()) {
      ++missing;
      continue;
    }
    finals.push_back(std::move(sheet.blocks.back()));
  }
  // Missing sheets thin the envelope but do not cancel it: with ten sound cases and two unreadable
  // sheets it is made from eight. When none can be read, both this warning and the next one are
  // given.
  if (missing > 0) {
    warnings.push_back(std::to_string(missing) + " sound case(s) without a readable kept sheet " +
                       "are left out of the thickness envelope");
  }
  if (finals.empty()) {
    warnings.push_back("no kept sheet could be read: the thickness envelope is not drawn");
    return {};
  }
  return EnvelopeOf(finals);
}

// Text with a fixed number of decimals for messages and table cells: 0.12345 with three digits
// gives "0.123". NaN and infinity become "n/a", so a statistic that could not be worked out does
// not show up as "nan" in a table.
std::string Fixed(double v, int digits) {
  if (!std::isfinite(v)) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

std::string Share(const Proportion& p) {
  return Fixed(p.p, 3) + " (90 % Wilson band " + Fixed(p.lo, 3) + " to " + Fixed(p.hi, 3) + ")";
}

// --at X: the share of sound cases whose front reaches X, with what was counted apart.
void PrintReach(std::ostream& out, const HazardSample& sample, double x) {
  // The last argument selects "at least X" instead of "more than X": a front that stops exactly at
  // X has reached it. The runout curve in SweepReport passes true for the strict comparison.
  const Proportion p = ExceedanceAt(sample.front, x, false);
  out << "P(front_m >= " << ShortestText(x) << " m) = ";
  // Without a sound case there is no share to give, so the line says so in words. The counts after
  // it are printed either way, as they explain why no case was left.
  if (p.cases == 0) out << "unknown (no sound case)";
  else out << Share(p) << ", " << p.count << " of " << p.cases << " sound cases";
  out << "; counted apart: " << sample.unsound.size() << " unsound, " << sample.refused.size()
      << " refused, " << sample.other.size() << " without a deposit\n"
      << std::flush;
}

// A signal came: the work ends before its next figure, with 128 + the signal.
bool Stopped() { return app::StopSignals::Asked().load(); }

// The folder of the figures. One given by --out-dir is made when it is missing, as dorv-sweep
// makes its folder. Empty when it is there, else the fault.
std::string FigureFolder(const std::string& given, const std::string& fallback, std::string& dir) {
  // Only a folder named by --out-dir is created. The fallback is where the inputs lie, so its
  // absence is a fault and not something to make good.
  dir = given.empty() ? fallback : given;
  if (IsDirectory(dir)) return {};
  if (given.empty()) return "cannot write the figures into '" + dir + "': no such folder";
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return "--out-dir " + dir + ": it is not a folder";
  std::filesystem::create_directories(dir, ec);
  // Judged by whether the folder is there now, not by the error code, so one that another process
  // made in the meantime is accepted. The code only supplies the reason, and a clear one gets
  // words of its own.
  if (IsDirectory(dir)) return {};
  return "--out-dir " + dir +
         ": cannot make the folder: " + (ec ? ec.message() : std::string("it is not a folder"));
}

// The yield strength of a remoulding run, from the cells.csv beside its sheets when run.json
// says that table is of these sheets and it holds the strength, block for block with the
// output sheet; nothing otherwise. A table that cannot be read is warned of and left out.
std::optional<std::vector<CellStrengthBlock>> RecordedStrength(const Options& opt,
                                                               const OutputSheet& sheet,
                                                               Warnings& warnings) {
  std::string text;
  if (ReadRegularFile(JoinPath(opt.run, kTidyRunName), text, 1 << 28) != RegularRead::kRead) {
    return std::nullopt;
  }
  const nlohmann::json run = nlohmann::json::parse(text, nullptr, false);
  if (!run.is_object()) return std::nullopt;
  const auto files = run.find("files");
  // Three things are asked of run.json: that it lists its files, that a cells table is among them,
  // and that it belongs to the output sheet being drawn. A run without such a table is an ordinary
  // case, so nothing is warned of here.
  if (files == run.end() || !files->is_object() || !files->contains("cells") ||
      files->value("output_sheet", std::string()) != opt.outFile) {
    return std::nullopt;
  }
  std::vector<CellStrengthBlock> cells;
  if (std::string fault = ReadCellStrength(JoinPath(opt.run, kTidyCellsName), cells);
      !fault.empty()) {
    warnings.push_back(fault + "; the yield strength is not drawn");
    return std::nullopt;
  }
  if (cells.empty()) return std::nullopt;
  // The figure uses one list of block numbers, chosen from the output sheet, for both the sheet
  // and the cells. With unequal counts block 5 of one could be another time than block 5 of the
  // other, so the table is not used at all.
  if (cells.size() != sheet.blocks.size()) {
    warnings.push_back(std::string(kTidyCellsName) + " holds " + std::to_string(cells.size()) +
                       " blocks, the output sheet " + std::to_string(sheet.blocks.size()) +
                       ": the yield strength is not drawn");
    return std::nullopt;
  }
  return cells;
}

// Both sheets must be readable before anything is written, and only then is the output folder
// made. The figures follow in a fixed order: elevation, thickness, yield strength, front, map.
// Each is written before the next is drawn, so a signal or a failed write leaves the earlier ones
// finished.
int PlotRunFigures(const Options& opt, Reporter& report) {
  OutputSheet sheet;
  FrontSheet front;
  if (std::string fault = ReadOutputSheet(JoinPath(opt.run, opt.outFile), sheet); !fault.empty()) {
    return report.Fail(app::kExitInput, fault);
  }
  if (std::string fault = ReadFrontSheet(JoinPath(opt.run, opt.frontFile), front); !fault.empty()) {
    return report.Fail(app::kExitInput, fault);
  }
  if (Stopped()) return app::StopSignals::ExitStatus();
  std::string outDir;
  if (std::string fault = FigureFolder(opt.outDir, opt.run, outDir); !fault.empty()) {
    return report.Fail(app::kExitResultFile, fault);
  }

  // Becomes kExitBed when the bed is missing or falls short, and is returned at the end, after the
  // other figures were drawn. Unlike this, a figure that cannot be written returns at once.
  int status = app::kExitOk;
  std::string problem;
  BedLine bed;
  // A bed named on the command line wins over the one the run recorded.
  std::string recordedFile, recordedSha;
  const bool recorded =
      opt.bed.empty() && opt.param.empty() && BedFromRunRecord(opt, bed, recordedFile, recordedSha);
  // Left empty when the run recorded its bed: the block below is then skipped and the points from
  // run.json stay in place. Otherwise either a file is found and read, or `problem` says why there
  // is none.
  const std::string bedFile = recorded ? std::string() : FindBedFile(opt, problem);
  if (!bedFile.empty()) {
    if (std::string fault = ReadBedLine(bedFile, bed); !fault.empty()) {
      problem = bedFile + ": " + fault;
    }
  }
  // Chosen once and passed on to the elevation, thickness, yield strength and map figures, so that
  // they all show the same times.
  const std::vector<std::size_t> blocks = ChooseBlocks(sheet, opt.times);
  Warnings warnings;
  if (bed.Empty()) {
    report.Warn(problem + "; the elevation figure is not drawn");
    status = app::kExitBed;
  } else {
    const Figure elevation =
        ElevationFigure(sheet, bed, blocks, warnings, opt.exaggerate.value_or(1));
    // A bed that does not cover the flow still gets its elevation figure; the shortfall only
    // changes the exit status.
    if (!BedShortfall(sheet, blocks, bed).empty()) status = app::kExitBed;
    report.Warn(warnings);
    if (!report.Write(elevation, outDir, "elevation")) return app::kExitResultFile;
    if (Stopped()) return app::StopSignals::ExitStatus();
  }
  // Emptied before the next figure, so that the list passed to it holds its own warnings and not
  // those of the one before.
  warnings.clear();
  const Figure thickness = ThicknessFigure(sheet, blocks, warnings);
  report.Warn(warnings);
  if (!report.Write(thickness, outDir, "thickness")) return app::kExitResultFile;
  if (Stopped()) return app::StopSignals::ExitStatus();
  warnings.clear();
  const std::optional<std::vector<CellStrengthBlock>> cells =
      RecordedStrength(opt, sheet, warnings);
  report.Warn(warnings);
  if (cells) {
    if (!report.Write(YieldStrengthFigure(sheet, *cells, blocks), outDir, "yield_strength"))
      return app::kExitResultFile;
    if (Stopped()) return app::StopSignals::ExitStatus();
  }
  warnings.clear();
  const Figure frontFigure = FrontFigure(front, warnings);
  report.Warn(warnings);
  if (!report.Write(frontFigure, outDir, "front")) return app::kExitResultFile;
  if (Stopped()) return app::StopSignals::ExitStatus();
  if (opt.map) {
    BedPath path;
    std::string why;
    // For a recorded bed the path file is looked for beside the file the run read, since bedFile
    // is empty then. Drawn last, the map can return kExitBed without costing any other figure.
    if (!MapPathOf(recorded ? recordedFile : bedFile, path, why)) {
      report.Warn(why + "; the map is not drawn");
      return app::kExitBed;
    }
    // The recorded points are as old as the run, but the path file may have been written again
    // since. Different checksums mean that the two describe different beds, and the flow would be
    // placed on the wrong path. Without a recorded checksum the comparison is skipped, and for a
    // bed given on the command line it is not made.
    if (recorded && !recordedSha.empty() && recordedSha != path.bedSha256) {
      report.Warn(BedPathFileName(recordedFile) +
                  ": it describes the bed file as it is now, "
                  "not the one the run read; the map is not drawn");
      return app::kExitBed;
    }
    warnings.clear();
    const Figure map = MapFigure(sheet, blocks, path, warnings);
    report.Warn(warnings);
    if (!report.Write(map, outDir, "map")) return app::kExitResultFile;
  }
  return Stopped() ? app::StopSignals::ExitStatus() : status;
}

// --bed alone: the bed's profile over its source points, and with --map its path.
int PlotBedFigures(const Options& opt, Reporter& report) {
  BedLine bed;
  // Here an unreadable bed ends the work, unlike in PlotRunFigures: without it there is nothing
  // left to draw.
  if (std::string fault = ReadBedLine(opt.bed, bed); !fault.empty()) {
    return report.Fail(app::kExitBed, opt.bed + ": " + fault);
  }
  std::string outDir;
  if (std::string fault = FigureFolder(opt.outDir, FolderOf(opt.bed), outDir); !fault.empty()) {
    return report.Fail(app::kExitResultFile, fault);
  }
  int status = app::kExitOk;
  BedPath path;
  bool found = false;
  if (std::string fault = ReadBedPathBeside(opt.bed, path, found); !fault.empty()) {
    report.Warn(fault + "; the bed is drawn without its source points");
    status = app::kExitBed;
    // The reader may have set this before it met the fault. Cleared, it makes the figure below get
    // a null pointer instead of a half-read path.
    found = false;
  }
  if (!report.Write(BedFigure(bed, found ? &path : nullptr), outDir, "bed")) {
    return app::kExitResultFile;
  }
  if (Stopped()) return app::StopSignals::ExitStatus();
  if (opt.map) {
    std::string why;
    // A status other than kExitOk means that the path file was refused above and already warned
    // of. It is then neither read again nor warned of twice. In the other case MapPathOf reads it
    // once more, to tell a missing file from one that is on no map.
    if (status != app::kExitOk || !MapPathOf(opt.bed, path, why)) {
      if (status == app::kExitOk) report.Warn(why + "; the map is not drawn");
      return app::kExitBed;
    }
    if (!report.Write(PathMapFigure(path), outDir, "map")) return app::kExitResultFile;
  }
  return status;
}

// The rows of the Saltelli design that sweep.toml beside the summary records; nothing for a sweep
// of another design, or without a sweep.toml.
std::optional<int> SaltelliRows(const std::string& dir, const SweepSummary& summary,
                                Warnings& warnings) {
  const std::string tomlPath = JoinPath(dir, "sweep.toml");
  if (!IsRegularFile(tomlPath)) return std::nullopt;
  study::SweepRecord record;
  if (std::string fault = study::ReadSweepRecord(tomlPath, record); !fault.empty()) {
    warnings.push_back(fault + "; no Sobol indices");
    return std::nullopt;
  }
  // A sweep of another design is an ordinary case and is passed over without a warning. A Saltelli
  // design that does not fit the summary is warned of below, because the user could expect indices
  // from it.
  if (record.designKind != "saltelli") return std::nullopt;
  const auto& rows = record.designRows;
  const auto& inputs = record.designInputs;
  // The indices are worked out from the summary's cases by the number of rows and inputs of the
  // design. If sweep.toml tells of three inputs and the summary has two, the cases cannot be
  // matched to the rows, so no indices are given.
  if (!rows || *rows < 1 || !inputs ||
      *inputs != static_cast<std::int64_t>(summary.inputs.size())) {
    warnings.push_back(tomlPath + ": its Saltelli design does not match the summary's " +
                       std::to_string(summary.inputs.size()) + " varied inputs; no Sobol indices");
    return std::nullopt;
  }
  return *rows;
}

int PlotSweepFigures(const Options& opt, Reporter& report) {
  // A summary that never ends (a device, a FIFO) is not begun.
  std::error_code ec;
  // Asks first whether the name exists: a missing file goes on to ReadSweepSummary, which gives
  // its own message for it. Only what is there but not a regular file is turned away here, before
  // it is opened.
  if (std::filesystem::exists(opt.sweep, ec) && !IsRegularFile(opt.sweep)) {
    return report.Fail(app::kExitInput,
                       opt.sweep + ": " + app::NotAFile(opt.sweep) + ", so not a sweep summary");
  }
  SweepSummary summary;
  if (std::string fault = ReadSweepSummary(opt.sweep, summary); !fault.empty()) {
    return report.Fail(app::kExitInput, fault);
  }
  if (summary.inputs.empty()) {
    return report.Fail(app::kExitInput, opt.sweep + ": the summary names no varied input");
  }
  if (Stopped()) return app::StopSignals::ExitStatus();
  // The map asked for is drawn first: a request it cannot meet writes nothing at all.
  Figure misfitMap;
  Warnings mapWarnings;
  if (!opt.misfitMap.empty()) {
    // The map is made here but written after the runout figure, so its warnings wait in a list of
    // their own. A fault returns before the output folder is made.
    const std::string fault = MisfitMapOf(summary, opt.misfitMap, FolderOf(opt.sweep), opt.observed,
                                          opt.tolerance, misfitMap, mapWarnings);
    if (!fault.empty()) return report.Fail(app::kExitInput, fault);
  }
  std::optional<RunoutTarget> target;
  // In per cent of the observed runout, as dorv-sweep judges a fit.
  if (opt.observed) {
    // The second value is the half-width of the band in metres: 800 m observed with 5 per cent
    // gives 40 m, a band from 760 m to 840 m. The absolute value keeps the width positive for an
    // observed runout below zero, and without --tolerance the width is 0.
    target =
        RunoutTarget{*opt.observed, std::fabs(*opt.observed) * opt.tolerance.value_or(0) / 100};
  }
  Warnings warnings;
  // The sweep's description, when beside the summary, gives log inputs and targets; the command
  // line's observed runout stands for its targets.
  SweepDescription description;
  if (const std::string toml = JoinPath(FolderOf(opt.sweep), "sweep.toml"); IsRegularFile(toml)) {
    // Targets dorv-sweep would refuse rank nothing; the command line's observed runout stands
    // without them.
    if (std::string fault = ReadSweepDescription(toml, description); !fault.empty()) {
      // Without --observed the targets of sweep.toml are the only ones, so a fault in them ends
      // the work. With it the fault is only a warning, and the command line's target replaces them
      // below.
      if (!target) return report.Fail(app::kExitInput, fault);
      warnings.push_back(fault);
    }
  }
  std::string outDir;
  if (std::string fault = FigureFolder(opt.outDir, FolderOf(opt.sweep), outDir); !fault.empty()) {
    return report.Fail(app::kExitResultFile, fault);
  }
  if (target) {
    // Puts the same target into the description that the cases are marked by. The tolerance stays
    // in per cent here and is taken of the third value, the size of the observed runout; 5 per
    // cent of 800 m is again 40 m, so the marks agree with the band drawn.
    description.targets.targets = {{kRunoutColumn, *opt.observed, std::fabs(*opt.observed)}};
    description.tolerance = description.targets.tolerance = opt.tolerance.value_or(0);
  } else {
    // Without --observed the band comes from sweep.toml, if that names a runout target.
    target = RunoutTargetOf(description);
  }
  const Figure runout = RunoutFigure(summary, target, warnings, MarksOf(summary, description));
  report.Warn(warnings);
  if (!report.Write(runout, outDir, "runout")) return app::kExitResultFile;
  if (Stopped()) return app::StopSignals::ExitStatus();
  if (!opt.misfitMap.empty()) {
    report.Warn(mapWarnings);
    if (!report.Write(misfitMap, outDir, "misfit-map")) return app::kExitResultFile;
    if (Stopped()) return app::StopSignals::ExitStatus();
  }
  const HazardSample sample = SampleOf(summary);
  // Printed whether or not --exceedance was given, as it needs only the sample and no figure.
  if (opt.at) PrintReach(report.Out(), sample, *opt.at);
  if (opt.exceedance) {
    warnings.clear();
    const ThicknessEnvelope envelope = KeptEnvelope(FolderOf(opt.sweep), sample, warnings);
    // The --at location is kept exact on the curves, as the line printed gives it.
    const ShownCurves curves =
        ShownCurvesOf(sample, opt.at ? std::vector<double>{*opt.at} : std::vector<double>{});
    const Figure figure = ExceedanceFigure(sample, curves, &envelope, warnings);
    report.Warn(warnings);
    if (!report.Write(figure, outDir, "exceedance")) return app::kExitResultFile;
    // The table gets a null envelope when no kept sheet went into it. The curves are the ones the
    // figure was drawn from, so both show the same points.
    if (!report.WriteTable(ExceedanceCsv(sample, curves, envelope.profiles ? &envelope : nullptr),
                           outDir, "exceedance.csv")) {
      return app::kExitResultFile;
    }
    if (Stopped()) return app::StopSignals::ExitStatus();
  }
  if (opt.sensitivity) {
    warnings.clear();
    const std::vector<SensitivityEntry> entries = Sensitivity(summary);
    const Figure figure = SensitivityFigure(entries, warnings);
    const std::optional<int> rows = SaltelliRows(FolderOf(opt.sweep), summary, warnings);
    std::vector<SobolEntry> sobol;
    // Stays empty unless the design is a Saltelli one. The figure below is built in both cases,
    // but it is written, and the table gets the indices, only when there are rows.
    if (rows) sobol = SobolOfSummary(summary, *rows);
    const Figure sobolFigure = SobolFigure(sobol, summary.inputs, warnings);
    report.Warn(warnings);
    if (!report.Write(figure, outDir, "sensitivity")) return app::kExitResultFile;
    if (rows && !report.Write(sobolFigure, outDir, "sobol")) return app::kExitResultFile;
    const std::string table =
        rows ? SobolSensitivityCsv(entries, sobol, summary.inputs) : SensitivityCsv(entries);
    if (!report.WriteTable(table, outDir, "sensitivity.csv")) return app::kExitResultFile;
  }
  return Stopped() ? app::StopSignals::ExitStatus() : app::kExitOk;
}

// A figure for the report: drawn, its warnings kept, inline as SVG with its caption.
std::string ReportFigure(const Figure& figure, const char* name, const std::string& caption) {
  // Only the caption is escaped: the SVG has to enter the page as markup, or the browser would
  // show its source text.
  return "<figure>" + InlineSvg(FigureSvg(figure, QString::fromLatin1(name))) + "<figcaption>" +
         HtmlEscape(caption) + "</figcaption></figure>\n";
}

std::string Paragraph(const std::string& text) { return "<p>" + HtmlEscape(text) + "</p>\n"; }

std::string WarningsHtml(const Warnings& warnings) {
  // Says "None." instead of leaving an empty list, so that the section does not look as if
  // something failed to load.
  if (warnings.empty()) return Paragraph("None.");
  std::string s = "<ul>\n";
  for (const std::string& w : warnings) s += "<li>" + HtmlEscape(w) + "</li>\n";
  return s + "</ul>\n";
}

// The text of a JSON value for a table cell. A string is taken as it is, because dump would put
// quotes around it; null becomes an empty cell; true or 12.5 is written as JSON writes it.
std::string JsonScalar(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}

// The report of a sweep folder: summary.csv and the sweep.toml beside it.
bool SweepReport(const std::string& dir, std::vector<ReportSection>& sections, Warnings& warnings,
                 std::string& fault) {
  // Appends the sections in the order the page shows them and collects warnings on the way. It
  // returns false, with `fault` set, when the summary cannot be read or the sweep description is
  // refused; PlotReport then writes no page.
  const std::string summaryPath = JoinPath(dir, "summary.csv");
  SweepSummary summary;
  if (fault = ReadSweepSummary(summaryPath, summary); !fault.empty()) return false;
  std::vector<std::vector<std::string>> about = {{"summary", summaryPath},
                                                 {"cases", std::to_string(summary.cases.size())}};
  std::vector<std::vector<std::string>> inputs;
  const std::string tomlPath = JoinPath(dir, "sweep.toml");
  if (IsRegularFile(tomlPath)) {
    study::SweepRecord record;
    // sweep.toml is read twice for two purposes. This record only fills the tables of provenance
    // and inputs, so a fault here is a warning. The description read further down decides which
    // cases fit, and a fault there stops the report.
    if (std::string why = study::ReadSweepRecord(tomlPath, record); !why.empty()) {
      warnings.push_back(why);
    } else {
      about.push_back({"version", record.version.value_or("(not recorded)")});
      about.push_back({"sample", record.sample});
      for (const auto& [name, values] : record.vary)
        inputs.push_back({"varied", name, values, std::string(InputUnit(name))});
      for (const auto& [key, text] : record.base)
        inputs.push_back({"base", key, text, std::string(InputUnit(key))});
    }
  } else {
    warnings.push_back("no sweep.toml beside the summary: the inputs and version are unknown");
  }
  sections.push_back({"provenance", "Sweep", HtmlTable({"item", "value"}, about)});
  sections.push_back({"inputs", "Inputs", HtmlTable({"kind", "input", "value", "unit"}, inputs)});
  // Targets dorv-sweep would refuse rank nothing: the report is not made.
  SweepDescription description;
  if (IsRegularFile(tomlPath)) {
    if (fault = ReadSweepDescription(tomlPath, description); !fault.empty()) return false;
  }
  const Figure runoutFigure =
      RunoutFigure(summary, RunoutTargetOf(description), warnings, MarksOf(summary, description));
  // Without targets there is nothing to rank, and the section is left out. The runout figure
  // appears here and again among the figures, under different captions.
  if (!description.targets.targets.empty()) {
    std::string html = RankingHtml(summary, description);
    if (description.search) html += IntervalsHtml(summary, description);
    // A search over two ranges is told by its map: the region that fits, traced by its rounds.
    if (description.search && description.searched.size() == 2) {
      Figure map;
      // No observed runout is passed, so the map takes its targets from the sweep.toml in this
      // folder. If it cannot be made, the section simply goes without it.
      if (MisfitMapOf(summary, description.searched[0] + "," + description.searched[1], dir,
                      std::nullopt, std::nullopt, map, warnings)
              .empty()) {
        html += ReportFigure(map, "misfit-map",
                             "The misfit over the two searched inputs: the fitting cases marked.");
      }
    }
    html += ReportFigure(runoutFigure, "calibration",
                         "Runout against each varied input: the target band, fitting cases "
                         "ringed.");
    sections.push_back({"calibration", "Calibration", html});
  }
  const HazardSample sample = SampleOf(summary);
  const ThicknessEnvelope envelope = KeptEnvelope(dir, sample, warnings);
  std::string figures = ReportFigure(runoutFigure, "runout", "Runout against each varied input.");
  const ShownCurves curves = ShownCurvesOf(sample);
  figures += ReportFigure(ExceedanceFigure(sample, curves, &envelope, warnings), "exceedance",
                          "Exceedance of runout and front with 90 % Wilson bands.");
  const std::vector<SensitivityEntry> entries = Sensitivity(summary);
  figures += ReportFigure(SensitivityFigure(entries, warnings), "sensitivity",
                          "Spearman's rank correlation of each varied input with each measure.");
  const std::optional<int> saltelliRows = SaltelliRows(dir, summary, warnings);
  std::vector<SobolEntry> sobol;
  if (saltelliRows) {
    sobol = SobolOfSummary(summary, *saltelliRows);
    figures += ReportFigure(SobolFigure(sobol, summary.inputs, warnings), "sobol",
                            "First-order and total Sobol indices of the Saltelli design, with "
                            "90 % bootstrap intervals.");
  }
  sections.push_back({"figures", "Figures", figures});
  // The curve at ten points, from the least runout to the greatest.
  std::vector<std::vector<std::string>> rows;
  std::vector<double> sorted = sample.runout;
  std::sort(sorted.begin(), sorted.end());
  // k runs from 0 to 10, which gives eleven rows: the least runout, nine quantiles in steps of a
  // tenth, and the greatest. The last row shows P(runout > x) as 0, since no case exceeds the
  // greatest. Without a sound runout the loop does not start, and the table has only its headings.
  for (int k = 0; k <= 10 && !sorted.empty(); ++k) {
    const double x = Quantile(sorted, k / 10.0);
    const Proportion p = ExceedanceAt(sample.runout, x, true);
    const Proportion f = ExceedanceAt(sample.front, x, false);
    rows.push_back({Fixed(x, 1), Fixed(p.p, 3), Fixed(p.lo, 3) + " to " + Fixed(p.hi, 3),
                    std::isfinite(f.p) ? Fixed(f.p, 3) : "", std::to_string(p.cases)});
  }
  // Empty when there is nothing to say about thinning, and then no paragraph is added. The rows
  // above are counted from the full sample, not from the thinned curves.
  const std::string thinning = ThinningNote(curves);
  sections.push_back(
      {"exceedance", "Exceedance",
       HtmlTable({"x (m)", "P(runout > x)", "90 % Wilson band", "P(front_m >= x)", "cases"}, rows) +
           Paragraph("Counted apart, never as runouts: " + std::to_string(sample.unsound.size()) +
                     " unsound, " + std::to_string(sample.refused.size()) + " refused, " +
                     std::to_string(sample.other.size()) + " without a deposit.") +
           (thinning.empty()
                ? std::string()
                : Paragraph("The table counts every case. The figure's curves: " + thinning))});
  std::vector<std::vector<std::string>> sens;
  for (const SensitivityEntry& e : entries) {
    sens.push_back({e.input, e.measure, std::isfinite(e.r.rho) ? Fixed(e.r.rho, 3) : "n/a",
                    std::to_string(e.r.pairs)});
  }
  std::string sensHtml = HtmlTable({"input", "measure", "Spearman", "cases"}, sens);
  if (saltelliRows) {
    // One cell for an index with its bounds, such as "0.412 (0.300 to 0.520)". An index that could
    // not be worked out becomes a single "n/a" instead of three.
    const auto interval = [](const Estimate& e) {
      return std::isfinite(e.value)
                 ? Fixed(e.value, 3) + " (" + Fixed(e.lo, 3) + " to " + Fixed(e.hi, 3) + ")"
                 : std::string("n/a");
    };
    std::vector<std::vector<std::string>> sobolRows;
    for (const SobolEntry& e : sobol) {
      // The results carry no names: the k-th result belongs to the k-th varied input of the
      // summary. Both lengths are tested, so a difference between them does not read past the end
      // of either.
      for (std::size_t k = 0; k < e.result.inputs.size() && k < summary.inputs.size(); ++k) {
        sobolRows.push_back({summary.inputs[k], e.measure, interval(e.result.inputs[k].first),
                             interval(e.result.inputs[k].total), std::to_string(e.result.rows),
                             std::to_string(e.result.dropped)});
      }
    }
    sensHtml += HtmlTable({"input", "measure", "first-order (90 % interval)",
                           "total (90 % interval)", "rows", "rows dropped"},
                          sobolRows);
  }
  sections.push_back({"sensitivity", "Sensitivity", sensHtml});
  std::map<std::pair<std::string, std::string>, std::size_t> reasons;
  // Counted by outcome and reason together for the table at the end of the report. The map below
  // counts by reason alone, for the sentence that goes into the warnings.
  for (const SweepSummary::Case& c : summary.cases) ++reasons[{c.outcome, c.stopReason}];
  // What the hazard reader needs to weigh the runouts: how the cases ended, the tests in the
  // order a run applies them, any other reason after them.
  std::map<std::string, std::size_t> byReason;
  for (const SweepSummary::Case& c : summary.cases) ++byReason[c.stopReason];
  std::string mix;
  // Adds one reason to the sentence and takes it out of the map, so that whatever remains
  // afterwards is a reason not named here. One that no case had adds nothing. Three cases at
  // end_time and seven at_rest give "3 end_time (still moving at the end time), 7 at_rest (at
  // rest)".
  const auto add = [&](const std::string& reason, const char* meaning) {
    const auto it = byReason.find(reason);
    if (it == byReason.end()) return;
    mix += (mix.empty() ? "" : ", ") + std::to_string(it->second) + " " +
           (reason.empty() ? std::string("with none") : reason) + " (" + meaning + ")";
    byReason.erase(it);
  };
  add("end_time", "still moving at the end time");
  add("front_slowed", "the out-of-gas test");
  add("at_rest", "at rest");
  add("energy_quiet", "ended by the quiet-energy test");
  add("stopped", "stopped on request");
  add("unsound", "unsound");
  add("result_file_failed", "a result file failed");
  // A copy, because add erases from byReason and the loop would otherwise run over a map that
  // loses the entry it stands on. The reference to the reason also stays valid this way.
  const std::map<std::string, std::size_t> rest = byReason;
  for (const auto& [reason, n] : rest) {
    // The empty reason sorts first in the map. It is skipped here so that it comes last, with a
    // meaning of its own.
    if (!reason.empty()) add(reason, "a reason of another version");
  }
  add("", "never ran, or a summary without stop reasons");
  warnings.push_back("the stop reasons of the " + std::to_string(summary.cases.size()) +
                     " cases: " + mix);
  std::vector<std::vector<std::string>> reasonRows;
  // The map is sorted by outcome and then by reason, so the rows of one outcome stand together.
  for (const auto& [key, n] : reasons) {
    reasonRows.push_back({key.first, key.second, std::to_string(n)});
  }
  sections.push_back({"stop-reasons", "Outcomes and stop reasons",
                      HtmlTable({"outcome", "stop reason", "cases"}, reasonRows)});
  return true;
}

// The report of a run folder: its sheets and run.json.
bool RunReport(const std::string& dir, std::vector<ReportSection>& sections, Warnings& warnings,
               std::string& fault) {
  // A set of options with only the folder filled in, for the helpers shared with PlotRunFigures.
  // The sheet names keep their defaults, so the bed and the strength in run.json are used only if
  // it names that same output sheet.
  Options opt;
  opt.run = dir;
  OutputSheet sheet;
  FrontSheet front;
  if (fault = ReadOutputSheet(JoinPath(dir, opt.outFile), sheet); !fault.empty()) return false;
  if (fault = ReadFrontSheet(JoinPath(dir, opt.frontFile), front); !fault.empty()) return false;
  std::string text;
  nlohmann::json run;
  // If the file cannot be read, `run` stays null; if it is malformed, it becomes a discarded
  // value. Neither is an object, so one test below covers both.
  if (ReadRegularFile(JoinPath(dir, kTidyRunName), text, 1 << 28) == RegularRead::kRead) {
    run = nlohmann::json::parse(text, nullptr, false);
  }
  if (!run.is_object()) {
    warnings.push_back(
        "no readable run.json beside the sheets: version, date and the bed's "
        "checksum are unknown");
    // An empty object in its place lets the lookups below run unchanged: each finds nothing and
    // leaves its rows out. The report is then made from the sheets alone.
    run = nlohmann::json::object();
  }
  std::vector<std::vector<std::string>> about = {{"folder", dir}};
  // The order of the keys is the order of the rows. A key that run.json lacks is left out instead
  // of shown with an empty value.
  for (const char* key : {"version", "date", "scheme", "outcome", "stop_reason", "at_rest",
                          "message", "note", "runout_m", "front_m", "stop_time_min"}) {
    if (run.contains(key)) about.push_back({key, JsonScalar(run[key])});
  }
  if (run.contains("bed") && run["bed"].is_object()) {
    const nlohmann::json& bed = run["bed"];
    about.push_back({"bed file", bed.contains("path") ? JsonScalar(bed["path"]) : ""});
    about.push_back({"bed sha256", bed.contains("sha256") ? JsonScalar(bed["sha256"]) : ""});
  }
  sections.push_back({"provenance", "Run", HtmlTable({"item", "value"}, about)});
  std::vector<std::vector<std::string>> inputs;
  if (run.contains("inputs") && run["inputs"].is_object()) {
    for (const auto& [key, value] : run["inputs"].items()) {
      std::string unit;
      // An input without a recorded unit keeps an empty cell; no unit is filled in from elsewhere.
      if (run.contains("units") && run["units"].is_object() && run["units"].contains(key)) {
        unit = JsonScalar(run["units"][key]);
      }
      inputs.push_back({key, JsonScalar(value), unit});
    }
  }
  // The implicit scheme's options, when any was on, by the names --set takes.
  if (run.contains("physics") && run["physics"].is_object()) {
    for (const auto& [key, value] : run["physics"].items()) {
      inputs.push_back({key, JsonScalar(value), ""});
    }
  }
  sections.push_back({"inputs", "Inputs", HtmlTable({"input", "value", "unit"}, inputs)});
  // No times are passed, which asks for the default choice, the same one that --run makes without
  // --times.
  const std::vector<std::size_t> blocks = ChooseBlocks(sheet, {});
  std::string figures;
  BedLine bed;
  std::string file, sha;
  // Only the bed recorded in run.json is used here. The report does not search for a parameter or
  // bed file as PlotRunFigures does, so without the record it goes without the elevation figure.
  if (BedFromRunRecord(opt, bed, file, sha)) {
    figures += ReportFigure(ElevationFigure(sheet, bed, blocks, warnings), "elevation",
                            "The bed and the mud surface at the times drawn.");
  } else {
    warnings.push_back("run.json holds no bed: the elevation figure is not drawn");
  }
  figures += ReportFigure(ThicknessFigure(sheet, blocks, warnings), "thickness",
                          "Thickness against distance.");
  if (const auto cells = RecordedStrength(opt, sheet, warnings)) {
    figures += ReportFigure(YieldStrengthFigure(sheet, *cells, blocks), "yield_strength",
                            "Each cell's yield strength along the deposit as it remoulds.");
  }
  figures += ReportFigure(FrontFigure(front, warnings), "front",
                          "Front location and front velocity against time.");
  sections.push_back({"figures", "Figures", figures});
  std::vector<std::vector<std::string>> end;
  for (const char* key : {"outcome", "stop_reason", "at_rest", "stopped", "beyond_bed"}) {
    if (run.contains(key)) end.push_back({key, JsonScalar(run[key])});
  }
  sections.push_back(
      {"stop-reasons", "Outcome and stop reason", HtmlTable({"item", "value"}, end)});
  // The remarks found in the output sheet join the warnings, so they reach both stderr and the
  // last part of the page.
  for (const std::string& r : sheet.remarks) warnings.push_back(r);
  return true;
}

// --report DIR: report.html of a run folder or a sweep folder.
int PlotReport(const Options& opt, Reporter& report) {
  const std::string& dir = opt.report;
  // Decides the kind of report. A folder that holds both a summary and an output sheet is taken as
  // a sweep. The sheet is looked for under its default name, because --report does not accept
  // --out-file.
  const bool sweep = IsRegularFile(JoinPath(dir, "summary.csv"));
  if (!sweep && !IsRegularFile(JoinPath(dir, opt.outFile))) {
    return report.Fail(app::kExitInput, dir + ": neither a run folder (" + opt.outFile +
                                            ") nor a sweep folder (summary.csv)");
  }
  std::string outDir;
  // Made before the contents are read, so a folder that cannot be had is reported before the
  // figures are worked out.
  if (std::string fault = FigureFolder(opt.outDir, dir, outDir); !fault.empty()) {
    return report.Fail(app::kExitResultFile, fault);
  }
  std::vector<ReportSection> sections;
  Warnings warnings;
  std::string fault;
  if (!(sweep ? SweepReport(dir, sections, warnings, fault)
              : RunReport(dir, sections, warnings, fault))) {
    return report.Fail(app::kExitInput, fault);
  }
  // Only now is the list complete, since the builders add to it while they draw. The same list
  // goes to stderr and into the page, which is why the section of warnings comes after the
  // contents.
  report.Warn(warnings);
  sections.push_back({"warnings", "Warnings", WarningsHtml(warnings)});
  sections.push_back(
      {"made", "Made by",
       Paragraph(std::string("dorv-plot ") + ProgramVersion() + ", " + NowIso8601())});
  const std::string title = (sweep ? "Sweep report: " : "Run report: ") + dir;
  // The page is written like a table, as one text put in place of the old file. Its name is
  // printed only if that worked, and an earlier report is replaced.
  if (!report.WriteTable(ReportPage(title, sections), outDir, "report.html")) {
    return app::kExitResultFile;
  }
  return Stopped() ? app::StopSignals::ExitStatus() : app::kExitOk;
}

}  // namespace

int RunPlot(int argc, char** argv, std::ostream& out, std::ostream& err) {
  Options opt;
  // Parsing and help come before the signal guard and the Reporter, as neither draws or writes a
  // file.
  if (const std::string problem = ParseOptions(argc, argv, opt); !problem.empty())
    return app::UsageFault(err, kProgram, problem, kUsage);
  if (opt.help) {
    app::PrintHelp(out, kUsage, kDescription);
    return app::kExitOk;
  }
  // As the other commands: a signal stops the work between figures, so that none is left half
  // written; a file-size limit fails a write instead of ending the program.
  app::StopSignals guard;
  Reporter report(out, err);
  // The order follows ParseOptions: a report needs neither --run nor --sweep, and a bed alone has
  // both empty. What is left has exactly one of the two, so an empty run folder means a sweep.
  if (!opt.report.empty()) return PlotReport(opt, report);
  if (opt.BedAlone()) return PlotBedFigures(opt, report);
  return opt.run.empty() ? PlotSweepFigures(opt, report) : PlotRunFigures(opt, report);
}

}  // namespace dorv::plot
