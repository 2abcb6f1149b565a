// dorv._dorv: the engine for Python. The package's Python part (python/dorv) holds the classes a
// user sees and raises the errors; this part turns its texts into a run, a sweep or a read-back
// and hands plain values back.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/sweep/Calibration.h"
#include "app/sweep/CaseRunner.h"
#include "app/sweep/SweepPlan.h"
#include "app/sweep/SweepSession.h"
#include "bed/BedFile.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"
#include "python/MemoryWriter.h"
#include "results/SheetFormat.h"
#include "results/SheetReader.h"
#include "results/SummaryTable.h"
#include "results/TidyTables.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "setup/ParamFile.h"
#include "setup/PhysicsInputs.h"
#include "setup/TimeStep.h"
#include "setup/Validation.h"

namespace py = pybind11;

namespace dorv::python {

namespace {

// The case's fields as Python names them, with the input box each stands for; in the order a
// case is shown.
struct Field {
  const char* name;
  Box box;
  bool numeric;
};
constexpr Field kFields[] = {
    {"xtail", Box::txtXTail, true},
    {"init_len", Box::txtInitLen, true},
    {"dmax", Box::txtDmax, true},
    {"bed", Box::txtBedFile, false},
    {"gamma_r", Box::txtGammaR, true},
    {"hb_exp", Box::txtHBExp, true},
    {"tau_y", Box::txtTauY, true},
    {"rho_mud", Box::txtRhoMud, true},
    {"rho_ambient", Box::txtrhoambient, true},
    {"art_visc", Box::txtArtVisc, true},
    {"nodes", Box::txtNodes, true},
    {"delta_t", Box::txtDeltaT, true},
    {"end_time", Box::txtEndTime, true},
    {"out_path", Box::txtOutPath, false},
    {"write_out_period", Box::txtWriteOutPeriod, true},
};

// The name a refusal is reported under: the case's field, or the run's own argument for the
// boxes that dorv.run's arguments fill.
std::string InputName(Box box) {
  switch (box) {
    case Box::txtOutPath: return "out_dir";
    case Box::txtOutFile: return "out_file";
    case Box::txtFrontFile: return "front_file";
    default: break;
  }
  for (const Field& f : kFields) {
    if (f.box == box) return f.name;
  }
  return BoxName(box);
}

// Names on disk are bytes: a text that holds one reaches Python as the file system's own decoding
// (UTF-8, a byte that is none as a lone surrogate, as os.fsdecode has it), and comes back whole.
py::str FsText(const std::string& s) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(s.data(), static_cast<py::ssize_t>(s.size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

py::list FsTexts(const std::vector<std::string>& texts) {
  py::list list;
  for (const std::string& t : texts) list.append(FsText(t));
  return list;
}

std::string FsBytes(const py::handle& h) {
  if (PyBytes_Check(h.ptr())) return py::cast<std::string>(h);
  PyObject* bytes = PyUnicode_EncodeFSDefault(py::str(h).ptr());
  if (!bytes) throw py::error_already_set();
  return py::cast<std::string>(py::reinterpret_steal<py::bytes>(bytes));
}

std::optional<Rheology> RheologyKeyed(const std::string& key) {
  for (const RheologyInfo* r = RheologiesBegin(); r != RheologiesEnd(); ++r) {
    if (key == r->key) return r->id;
  }
  return std::nullopt;
}

// The form's texts of a case, from the fields' texts the package made of them. The sheet names
// are the form's defaults.
InputTexts Texts(const py::dict& texts, const std::string& rheology) {
  InputTexts in;
  for (const Field& f : kFields) {
    if (texts.contains(f.name)) in.Text(f.box) = FsBytes(texts[f.name]);
  }
  const std::optional<Rheology> rh = RheologyKeyed(rheology);
  if (!rh) throw py::value_error("unknown rheology '" + rheology + "'");
  in.rheology = *rh;
  return in;
}

// The physics options from their fields' texts (name to text); the first that cannot be read
// is a refusal naming it, as a run's would be.
std::optional<py::dict> ReadPhysics(const py::dict& texts, PhysicsOptions& physics) {
  for (const auto& [name, text] : texts) {
    const std::string key = py::cast<std::string>(name);
    if (const std::string why = SetPhysics(physics, key, py::cast<std::string>(text));
        !why.empty()) {
      py::dict d;
      d["outcome"] = OutcomeKey(RunOutcome::Refused, false);
      // InputError names the field itself.
      d["message"] = why.rfind(key + ": ", 0) == 0 ? why.substr(key.size() + 2) : why;
      d["input"] = key;
      d["box"] = "";
      return d;
    }
  }
  return std::nullopt;
}

std::optional<BedPoints> Points(const py::object& bed) {
  if (bed.is_none()) return std::nullopt;
  const auto xz = py::cast<std::pair<std::vector<double>, std::vector<double>>>(bed);
  return BedPoints{xz.first, xz.second};
}

// A numpy array that owns the vector's storage.
py::array_t<double> Array(std::vector<double>&& values, std::vector<py::ssize_t> shape) {
  auto* owned = new std::vector<double>(std::move(values));
  py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  return py::array_t<double>(shape, owned->data(), owner);
}

py::dict Refusal(const ValidationFault& fault) {
  py::dict d;
  d["outcome"] = OutcomeKey(RunOutcome::Refused, false);
  d["message"] = fault.message;
  d["input"] = InputName(fault.box);
  d["box"] = BoxName(fault.box);
  return d;
}

bool OnMainThread() {
  static const unsigned long mainIdent =
      py::cast<unsigned long>(py::module_::import("threading").attr("main_thread")().attr("ident"));
  return PyThread_get_thread_ident() == mainIdent;
}

// A run for Python: shows nothing and stops for Ctrl-C. Python runs its signal handlers only on
// the main thread, so only a run there looks, with the GIL held for the moment it takes; runs on
// other threads never take the GIL.
class PythonHost final : public QuietHost {
 public:
  explicit PythonHost(bool mainThread) : mainThread_(mainThread) {}

  bool ProcessPendingEvents() override {
    if (!mainThread_) return false;
    if (pending_) return true;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) pending_.emplace();
    return pending_.has_value();
  }

  // The exception a signal handler raised (KeyboardInterrupt), raised again in the caller once
  // the run has closed its files. Needs the GIL.
  void RaisePending() {
    if (pending_) {
      py::error_already_set e = std::move(*pending_);
      pending_.reset();
      throw e;
    }
  }

 private:
  bool mainThread_;
  std::optional<py::error_already_set> pending_;
};

py::dict ResultDict(const RunResult& r, MemoryWriter& mem, const RunInputs& in) {
  py::dict d;
  d["outcome"] = r.OutcomeKey();
  d["status"] = FsText(r.status);
  d["message"] = FsText(r.message);
  d["stopped"] = r.stopped;
  d["scheme"] = SchemeKey(r.scheme);
  d["stop_reason"] = StopReasonKey(r.stopReason);
  d["started"] = r.started;
  d["stop_time_min"] = r.stopTime;
  d["front_m"] = r.frontLocation;
  d["front_velocity_ms"] = r.frontVelocity;
  d["at_rest"] = r.atRest;
  d["tail_m"] = r.tailLocation;
  d["initial_front_m"] = r.initialFront;
  d["runout_m"] = r.runout;
  d["deposit_length_m"] = r.depositLength;
  d["max_final_depth_m"] = r.maxFinalDepth;
  d["max_front_velocity_ms"] = r.maxFrontVelocity;
  d["mass_travel_m"] = r.massTravel;
  d["mass_drop_m"] = r.massDrop;
  d["front_drop_over_travel"] = r.frontDropOverTravel;
  d["beyond_bed"] = r.beyondBed;
  d["beyond_bed_time_min"] = r.beyondBedTime;
  d["last_bed_point_m"] = r.lastBedPoint;
  d["notes"] = FsTexts(mem.notes);
  d["delta_t"] = in.DeltaT;

  const py::ssize_t rows = static_cast<py::ssize_t>(mem.frontTime.size());
  std::vector<double> front;
  front.reserve(mem.frontTime.size() * 3);
  for (std::size_t k = 0; k < mem.frontTime.size(); ++k) {
    front.push_back(mem.frontTime[k]);
    front.push_back(mem.frontX[k]);
    front.push_back(mem.frontU[k]);
  }
  d["front"] = Array(std::move(front), {rows, 3});
  const py::ssize_t blocks = static_cast<py::ssize_t>(mem.profileTime.size());
  const py::ssize_t nodes = mem.nodes;
  d["profile_times"] = Array(std::move(mem.profileTime), {blocks});
  d["x"] = Array(std::move(mem.x), {blocks, nodes});
  d["depth"] = Array(std::move(mem.depth), {blocks, nodes});
  d["velocity"] = Array(std::move(mem.velocity), {blocks, nodes});
  const py::ssize_t cells = nodes > 0 ? nodes - 1 : 0;
  d["cell_x_from"] = Array(std::move(mem.cellFrom), {blocks, cells});
  d["cell_x_to"] = Array(std::move(mem.cellTo), {blocks, cells});
  d["cell_depth"] = Array(std::move(mem.cellDepth), {blocks, cells});
  d["cell_volume"] = Array(std::move(mem.cellVolume), {blocks, cells});
  return d;
}

// One case: the form's checks on its texts, then the run with the writers asked for. Refusals
// and outcomes come back as values; only a signal's exception is raised.
py::dict Run(const py::dict& texts, const std::string& rheology, const py::object& bed,
             const std::string& scheme, const py::object& outDir, const py::object& outFile,
             const py::object& frontFile, bool tidy, const py::object& paramFile,
             const py::dict& physicsTexts) {
  InputTexts in = Texts(texts, rheology);
  const std::optional<BedPoints> points = Points(bed);
  const bool sheets = !outDir.is_none();
  if (sheets) in.OutPath = FsBytes(outDir);
  in.OutFile = FsBytes(outFile);
  in.FrontFile = FsBytes(frontFile);
  const std::optional<SchemeVariant> variant = SchemeNamed(scheme);
  if (!variant) throw py::value_error("unknown scheme '" + scheme + "' (classic or implicit)");

  std::variant<RunInputs, ValidationFault> parsed =
      points ? ParseInputs(in, sheets, BoxNumbers{}, *points) : ParseInputs(in, sheets);
  if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed)) return Refusal(*fault);
  RunInputs& inputs = std::get<RunInputs>(parsed);
  if (std::optional<py::dict> refused = ReadPhysics(physicsTexts, inputs.physics)) return *refused;

  RunOptions options;
  options.writeSheets = sheets;
  options.scheme = *variant;
  options.paramFile = FsBytes(paramFile);
  TidyTables tables(in.OutPath, inputs.BedFile(), in.OutFile, in.FrontFile);
  if (sheets && tidy) options.writers.push_back(&tables);
  MemoryWriter mem;
  options.writers.push_back(&mem);
  PythonHost host(OnMainThread());
  RunResult result;
  {
    py::gil_scoped_release release;
    result = RunCase(inputs, options, host);
  }
  host.RaisePending();
  if (result.outcome == RunOutcome::Refused) {
    if (result.refusal) return Refusal(*result.refusal);
    py::dict d;
    d["outcome"] = result.OutcomeKey();
    const std::string& option = result.refusedOption;
    d["message"] =
        FsText(option.empty() ? result.message : result.message.substr(option.size() + 2));
    d["input"] = option.empty() ? std::string("scheme") : option;
    d["box"] = "";
    return d;
  }
  py::dict d = ResultDict(result, mem, inputs);
  d["bed_file"] = FsText(inputs.BedFile());
  return d;
}

py::dict LoadParamTexts(const py::object& name) {
  const std::string path = FsBytes(name);
  InputTexts in;
  const LoadResult loaded = LoadParam(path, in);
  py::dict d;
  d["found"] = loaded.found;
  d["items_read"] = loaded.itemsRead;
  d["problem"] = FsText(loaded.problem);
  if (!loaded.found || loaded.itemsRead < 16) return d;
  d["beds_tried"] = FsTexts(LocateBedFile(in, path));
  py::dict texts;
  for (const Field& f : kFields) texts[f.name] = FsText(in.Text(f.box));
  d["texts"] = texts;
  d["rheology"] = RheologyOf(in.rheology).key;
  return d;
}

py::str SaveParamTexts(const py::object& path, const py::dict& texts, const std::string& rheology) {
  return FsText(SaveParam(FsBytes(path), Texts(texts, rheology)));
}

// The proposal, or with `forAnswer` the longest step `scheme` answers to (--step auto).
py::tuple ProposeStep(const std::string& initLen, const std::string& nodes,
                      const std::string& artVisc, const std::string& scheme, bool forAnswer) {
  const std::optional<SchemeVariant> variant = SchemeNamed(scheme);
  if (!variant) throw py::value_error("unknown scheme '" + scheme + "' (classic or implicit)");
  const TimeStepProposal p = ProposeStepFor(initLen, nodes, artVisc, *variant, forAnswer);
  return py::make_tuple(p.text ? py::cast(*p.text) : py::none(), p.whyNot);
}

// The bed's points as its reader takes them, or its refusal.
py::tuple ReadBed(const py::object& path) {
  ModelState ms;
  const BedReadResult read = ReadBedFile(FsBytes(path), ms);
  if (!read.ok) return py::make_tuple(FsText(read.message), py::none(), py::none());
  std::vector<double> x, z;
  for (int i = 1; i <= ms.NB; ++i) {
    x.push_back(ms.BedLoc[i]);
    z.push_back(ms.BedElev[i]);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(x.size());
  return py::make_tuple(py::none(), Array(std::move(x), {n}), Array(std::move(z), {n}));
}

// A bed file of these points, refused as a run would refuse them. The numbers are written as the
// shortest texts that read back the same. Returns the refusal (first) or the write's fault.
py::tuple WriteBed(const py::object& path, const std::vector<double>& x,
                   const std::vector<double>& z) {
  ModelState ms;
  const BedReadResult check = ReadBedPoints(BedPoints{x, z}, ms);
  if (!check.ok) return py::make_tuple(check.message, "");
  std::string text = std::to_string(x.size());
  for (std::size_t k = 0; k < x.size(); ++k)
    text += "\r\n" + ShortestText(x[k]) + " " + ShortestText(z[k]);
  return py::make_tuple("", FsText(WriteBedFile(FsBytes(path), text)));
}

py::dict Sheet(const SheetHeader& h) {
  py::dict d;
  d["rheology"] = h.rheology;
  d["xtail"] = h.XTail;
  d["init_len"] = h.InitLen;
  d["dmax"] = h.Dmax;
  d["gamma_r"] = h.GammaR;
  d["hb_exp"] = h.HBExp;
  d["tau_y"] = h.TauY;
  d["rho_mud"] = h.RhoMud;
  d["art_visc"] = h.ArtVisc;
  d["delta_t"] = h.delt;
  d["end_time"] = h.EndTime;
  d["nodes"] = h.NMax;
  return d;
}

// Both sheets read back; the first refusal as `error`.
py::dict ReadSheets(const py::object& outName, const py::object& frontName) {
  const std::string outPath = FsBytes(outName), frontPath = FsBytes(frontName);
  py::dict d;
  OutputSheet out;
  FrontSheet front;
  std::string error = ReadOutputSheet(outPath, out);
  if (error.empty()) error = ReadFrontSheet(frontPath, front);
  if (!error.empty()) {
    d["error"] = FsText(error);
    return d;
  }
  d["header"] = Sheet(out.header);
  d["front_header"] = Sheet(front.header);
  d["rheology_names"] = [] {
    py::dict names;
    for (const RheologyInfo* r = RheologiesBegin(); r != RheologiesEnd(); ++r)
      names[r->sheetName] = r->key;
    return names;
  }();
  d["note"] = FsText(out.note);
  d["remarks"] = FsTexts(out.remarks);
  const py::ssize_t blocks = static_cast<py::ssize_t>(out.blocks.size());
  const py::ssize_t nodes =
      out.blocks.empty() ? 0 : static_cast<py::ssize_t>(out.blocks.front().x.size());
  std::vector<double> times, x, depth, velocity;
  for (const ProfileBlock& b : out.blocks) {
    if (static_cast<py::ssize_t>(b.x.size()) != nodes) {
      d["error"] = FsText(outPath + ": its profile blocks have different node counts");
      return d;
    }
    times.push_back(b.time);
    x.insert(x.end(), b.x.begin(), b.x.end());
    depth.insert(depth.end(), b.depth.begin(), b.depth.end());
    velocity.insert(velocity.end(), b.velocity.begin(), b.velocity.end());
  }
  d["profile_times"] = Array(std::move(times), {blocks});
  d["x"] = Array(std::move(x), {blocks, nodes});
  d["depth"] = Array(std::move(depth), {blocks, nodes});
  d["velocity"] = Array(std::move(velocity), {blocks, nodes});
  const py::ssize_t rows = static_cast<py::ssize_t>(front.time.size());
  std::vector<double> f;
  for (py::ssize_t k = 0; k < rows; ++k) {
    f.push_back(front.time[k]);
    f.push_back(front.location[k]);
    f.push_back(front.velocity[k]);
  }
  d["front"] = Array(std::move(f), {rows, 3});
  return d;
}

// A sweep through dorv-sweep's own plan, cases, runner, rounds and summary. `vary` holds
// (column name, NAME=VALUES as dorv-sweep takes it). Returns the summary as summary.csv holds it,
// with the reports dorv-sweep prints.
py::dict Sweep(const py::dict& texts, const std::string& rheology, const py::object& paramFile,
               const std::vector<std::pair<std::string, std::string>>& vary,
               const std::string& sample, const std::string& scheme, const std::string& step,
               const std::vector<std::string>& correlate, std::optional<std::string> checkStep,
               std::optional<double> targetRunout, std::optional<double> targetStop,
               std::optional<double> targetDepth, std::optional<double> tolerance, bool search,
               int budget, std::optional<double> resolution, int jobs, const py::object& progress,
               const py::dict& physicsTexts) {
  using namespace sweep;
  SweepPlan plan;
  plan.base = Texts(texts, rheology);
  if (std::optional<py::dict> refused = ReadPhysics(physicsTexts, plan.physics))
    throw py::value_error(py::cast<std::string>((*refused)["message"]));
  plan.paramFile = FsBytes(paramFile);
  // Every case finds the bed wherever the runs start, as dorv-sweep has it.
  if (!plan.base.BedFile.empty() && std::filesystem::path(plan.base.BedFile).is_relative()) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(plan.base.BedFile, ec);
    if (!ec) plan.base.BedFile = abs.lexically_normal().string();
  }
  for (const auto& [name, arg] : vary) {
    std::string why;
    std::optional<Vary> v = ParseVary(arg, why);
    if (!v) throw py::value_error("vary " + why);
    v->name = name;
    plan.vary.push_back(std::move(*v));
  }
  if (!sample.empty()) {
    std::string why;
    const std::optional<Sample> s = ParseSample(sample, why);
    if (!s) throw py::value_error("sample " + why);
    plan.sample = *s;
  }
  for (const std::string& arg : correlate) {
    std::string why;
    std::optional<Correlation> c = ParseCorrelation(arg, why);
    if (!c) throw py::value_error("correlate " + why);
    plan.correlate.push_back(std::move(*c));
  }
  if (checkStep) {
    const std::optional<double> percent = ParseCheckStep(*checkStep);
    if (!percent)
      throw py::value_error("check_step '" + *checkStep +
                            "': a share of the cases is P% (0 < P <= 100)");
    plan.checkStepPercent = *percent;
  }
  // dorv-sweep's default: the implicit scheme for Herschel-Bulkley cases.
  plan.scheme = SchemeVariant::Implicit;
  if (!scheme.empty()) {
    const std::optional<SchemeVariant> v = SchemeNamed(scheme);
    if (!v) throw py::value_error("unknown scheme '" + scheme + "' (classic or implicit)");
    plan.scheme = *v;
  }
  plan.step = DefaultStep(plan);
  if (!step.empty()) {
    const std::optional<StepChoice> chosen = StepNamed(step);
    if (!chosen) throw py::value_error("unknown step '" + step + "' (auto, proposal or file)");
    plan.step = *chosen;
  }
  plan.targets.tailStart = ParseNumber(plan.base.XTail).value_or(0);
  plan.targets.runout = targetRunout;
  plan.targets.stopTime = targetStop;
  plan.targets.depth = targetDepth;
  if (tolerance) {
    if (!(*tolerance > 0)) throw py::value_error("tolerance must be above zero");
    plan.targets.tolerance = *tolerance;
  }
  for (const auto* t : {&plan.targets.runout, &plan.targets.stopTime, &plan.targets.depth}) {
    if (*t && !(std::fabs(**t) > 0)) throw py::value_error("a target must not be zero");
  }
  plan.search.on = search;
  if (budget > 0) plan.search.budget = budget;
  if (resolution) plan.search.resolution = resolution;
  if (const std::string problem = CheckPlan(plan); !problem.empty()) throw py::value_error(problem);

  RunSettings settings;
  settings.jobs = jobs > 0 ? jobs : Cores();
  std::vector<Row> rows;
  std::atomic<bool> stop{false};
  std::optional<py::error_already_set> pending;
  int doneBefore = 0;
  const int planned = search ? plan.search.budget : 0;

  // One round of cases on settings.jobs threads, the caller's thread waiting with the GIL
  // released but for a moment every tenth of a second: for Ctrl-C and the progress bar.
  const auto round = [&](const std::vector<Case>& cases) {
    Progress counts;
    std::atomic<bool> finished{false};
    const auto onRow = [&](const Row& row) {
      if (row.outcome != kStopped) rows.push_back(row);
      return true;
    };
    std::thread runner([&] {
      RunCases(plan, cases, settings, stop, counts, onRow);
      finished = true;
    });
    const int total = search ? planned : static_cast<int>(cases.size());
    while (!finished.load()) {
      {
        py::gil_scoped_release release;
        for (int i = 0; i < 10 && !finished.load(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!pending) {
        try {
          if (PyErr_CheckSignals() != 0) throw py::error_already_set();
          if (!progress.is_none()) progress(doneBefore + counts.done.load(), total);
        } catch (py::error_already_set& e) {
          pending.emplace(std::move(e));
          stop = true;
        }
      }
    }
    {
      py::gil_scoped_release release;
      runner.join();
    }
    doneBefore += counts.done.load();
    if (!progress.is_none() && !pending) progress(doneBefore, search ? doneBefore : total);
  };

  std::string intervals;
  if (!search) {
    const std::vector<Case> cases = MakeCases(plan);
    if (cases.empty()) throw py::value_error("the grid is empty");
    round(cases);
  } else {
    SearchRounds rounds(plan);
    while (!pending) {
      std::vector<Row> sofar = rows;
      std::sort(sofar.begin(), sofar.end(),
                [](const Row& a, const Row& b) { return a.number < b.number; });
      const std::vector<Case> next = rounds.NextRound(sofar, static_cast<int>(sofar.size()) + 1);
      if (next.empty()) break;
      round(next);
    }
    if (!pending) intervals = rounds.IntervalReport(rows);
  }
  if (pending) {
    py::error_already_set e = std::move(*pending);
    pending.reset();
    throw e;
  }
  py::dict d;
  d["summary"] = FsText(SortedSummary(Names(plan), rows));
  d["counts"] = FsText(Counts(rows));
  d["intervals"] = FsText(intervals);
  d["ranking"] = FsText((search || plan.targets.any()) ? RankingReport(plan, rows) : std::string());
  d["varied"] = FsTexts(Names(plan));
  return d;
}

// summary.csv's fixed columns and whether each holds text or numbers, from the summary's own
// definition: a column added there reaches the DataFrame with no change here but its kind.
std::vector<std::pair<std::string, std::string>> SummaryColumns() {
  std::vector<std::pair<std::string, std::string>> columns;
  for (const SummaryColumn& c : kSummaryColumns) {
    const char* kind = "text";
    switch (c.kind) {
      case SummaryColumn::kOutcome:
      case SummaryColumn::kMessage:
      case SummaryColumn::kWord: kind = "text"; break;
      case SummaryColumn::kTimed:
      case SummaryColumn::kMeasured:
      case SummaryColumn::kWall: kind = "number"; break;
      case SummaryColumn::kFlag: kind = "flag"; break;
    }
    columns.emplace_back(c.name, kind);
  }
  return columns;
}

}  // namespace

}  // namespace dorv::python

PYBIND11_MODULE(_dorv, m) {
  using namespace dorv;
  using namespace dorv::python;
  m.doc() = "The DORV engine; use the package dorv.";
  m.attr("__version__") = ProgramVersion();

  py::list fields;
  for (const Field& f : kFields) fields.append(py::make_tuple(f.name, BoxName(f.box), f.numeric));
  m.attr("FIELDS") = fields;
  // The form's own starting texts of the numeric boxes that have one.
  py::dict defaults;
  const InputTexts form;
  for (const Field& f : kFields) {
    if (f.numeric && !form.Text(f.box).empty()) defaults[f.name] = form.Text(f.box);
  }
  m.attr("DEFAULT_TEXTS") = defaults;
  py::list rheologies;
  for (const RheologyInfo* r = RheologiesBegin(); r != RheologiesEnd(); ++r)
    rheologies.append(r->key);
  m.attr("RHEOLOGIES") = rheologies;
  m.attr("DEFAULT_RHEOLOGY") = RheologyOf(form.rheology).key;
  // The implicit scheme's physics options: (name, default text, numeric), all off.
  py::list physics;
  for (const char* name : kPhysicsNames)
    physics.append(
        py::make_tuple(name, PhysicsText(PhysicsOptions{}, name), IsNumericPhysics(name)));
  m.attr("PHYSICS") = physics;

  m.def("number_text", &ShortestText, "The shortest text that reads back as the same double.");
  m.def(
      "parse_number", [](const std::string& text) { return ParseNumber(text); },
      "A number as the input form reads it, or None.");
  m.def("propose_time_step", &ProposeStep, py::arg("init_len"), py::arg("nodes"),
        py::arg("art_visc") = "", py::arg("scheme") = "classic", py::arg("for_answer") = false);
  m.def("load_param", &LoadParamTexts);
  m.def("save_param", &SaveParamTexts);
  m.def("run", &Run, py::arg("texts"), py::arg("rheology"), py::arg("bed"), py::arg("scheme"),
        py::arg("out_dir"), py::arg("out_file"), py::arg("front_file"), py::arg("tidy"),
        py::arg("param_file"), py::arg("physics") = py::dict());
  m.def("read_bed", &ReadBed);
  m.def("write_bed", &WriteBed);
  m.def("read_sheets", &ReadSheets);
  m.def("sweep", &Sweep);
  m.def("cores", &sweep::Cores);
  m.def("summary_columns", &SummaryColumns);
  // The closing notes that tell how a run read back from its sheets ended.
  m.attr("UNSOUND_NOTE_START") = std::string(kUnsoundNoteStart);
  m.attr("CUT_SHORT_NOTE_START") = std::string(kCutShortNoteStart);
  m.attr("BEYOND_BED_NOTE_START") = std::string(kBeyondBedNoteStart);
  m.attr("IMPLICIT_NOTE") = SchemeNote(SchemeVariant::Implicit);
}
