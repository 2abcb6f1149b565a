// dorv._dorv: the engine for Python. The package's Python part (python/dorv) holds the classes a
// user sees and raises the errors; this part turns its texts into a run, a sweep or a read-back
// and hands plain values back.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bed/BedFile.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "numerics/LaneStepping.h"
#include "numerics/Rheology.h"
#include "numerics/Scheme.h"
#include "python/Hazard.h"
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
#include "study/Calibration.h"
#include "study/CaseRunner.h"
#include "study/Posterior.h"
#include "study/PosteriorSample.h"
#include "study/SummaryText.h"
#include "study/SweepPlan.h"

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

// The package's errors (python/dorv/_errors.py), thrown here with what the run knows of them and
// raised as the package's classes by the translator the module registers.
struct InputFault : std::runtime_error {
  InputFault(const std::string& message, std::string input, std::string box)
      : std::runtime_error(message), input(std::move(input)), box(std::move(box)) {}
  explicit InputFault(const ValidationFault& fault)
      : InputFault(fault.message, InputName(fault.box), BoxName(fault.box)) {}
  std::string input, box;  // box empty where no box shows it
};

// The physics options of the texts given, each checked as --set checks it; an InputError
// naming the field for a text that is not one of its values.
void ReadPhysics(const py::dict& texts, PhysicsOptions& physics) {
  for (const auto& [name, text] : texts) {
    const std::string key = py::cast<std::string>(name);
    if (const std::string why = SetPhysics(physics, key, py::cast<std::string>(text));
        !why.empty()) {
      throw InputFault(why.rfind(key + ": ", 0) == 0 ? why.substr(key.size() + 2) : why, key, "");
    }
  }
}
struct BedFault : std::runtime_error {
  BedFault(const std::string& message, std::string path)
      : std::runtime_error(message), path(std::move(path)) {}
  std::string path;  // empty for a bed given as points
};
struct ResultFileFault : std::runtime_error {
  ResultFileFault(const std::string& message, FileFault file)
      : std::runtime_error(message), file(std::move(file)) {}
  FileFault file;
};

// The package's module of errors, beside this one: dorv._errors for dorv._dorv.
std::string& ErrorsModule() {
  static std::string name;
  return name;
}

py::object NoneIfEmpty(const std::string& s) {
  return s.empty() ? py::object(py::none()) : FsText(s);
}

void RaiseAs(const char* name, const py::tuple& args, const py::dict& kwargs) {
  try {
    const py::object type = py::module_::import(ErrorsModule().c_str()).attr(name);
    const py::object error = type(*args, **kwargs);
    PyErr_SetObject(type.ptr(), error.ptr());
  } catch (py::error_already_set& e) {
    e.restore();
  }
}

void TranslateFaults(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const InputFault& e) {
    RaiseAs("InputError", py::make_tuple(FsText(e.what()), e.input, NoneIfEmpty(e.box)),
            py::dict());
  } catch (const BedFault& e) {
    RaiseAs("BedError", py::make_tuple(FsText(e.what()), NoneIfEmpty(e.path)), py::dict());
  } catch (const ResultFileFault& e) {
    RaiseAs("ResultFileError", py::make_tuple(FsText(e.what())),
            py::dict(py::arg("filename") = NoneIfEmpty(e.file.path),
                     py::arg("errno") = e.file.error != 0 ? py::object(py::int_(e.file.error))
                                                          : py::object(py::none())));
  }
}

// Asked each time: a child forked from another thread has that thread as its main one.
bool OnMainThread() {
  const py::object main = py::module_::import("threading").attr("main_thread")();
  return PyThread_get_thread_ident() == py::cast<unsigned long>(main.attr("ident"));
}

// A whole number the caller gave (None: 0), as a long long; beyond one, the nearest.
long long Count(const py::handle& value, const char* name) {
  if (value.is_none()) return 0;
  if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
    throw py::type_error(std::string(name) + ": a whole number, not " +
                         std::string(py::str(py::type::handle_of(value).attr("__name__"))));
  const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
  if (!whole) throw py::error_already_set();
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(whole.ptr(), &overflow);
  if (overflow != 0) return overflow > 0 ? LLONG_MAX : LLONG_MIN;
  return n;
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

// What until_rest takes, in the words of a ValueError.
constexpr const char* kUntilRestValues =
    "until_rest: False, True (run on until rest, to at most ten times end_time) or a ceiling in "
    "minutes above zero";

// What rest_tolerance takes, in the words of a ValueError.
constexpr const char* kRestToleranceValues =
    "rest_tolerance: None, True (1 % of the runout), 'P%' of the runout or a length in metres, "
    "above zero, with until_rest";

// rest_tolerance as the package hands it on: nothing, "" for the default, or the option's text.
std::optional<RestTolerance> RestToleranceArg(const std::optional<std::string>& text,
                                              bool untilRest) {
  if (!text) return std::nullopt;
  const std::optional<RestTolerance> tolerance = ParseRestToleranceOption(*text);
  if (!tolerance || !untilRest) throw py::value_error(kRestToleranceValues);
  return tolerance;
}

py::dict ResultDict(const RunResult& r, MemoryWriter& mem, const RunInputs& in) {
  py::dict d;
  d["outcome"] = r.OutcomeKey();
  d["status"] = FsText(r.status);
  d["message"] = FsText(r.message);
  d["stopped"] = r.stopped;
  d["scheme"] = SchemeKey(r.scheme);
  d["stop_reason"] = StopReasonKey(r.stopReason);
  d["until_rest"] = r.untilRest;
  d["rest_ceiling_min"] = r.untilRest ? py::cast(r.restCeiling) : py::none();
  const bool rest = r.restTolerance && r.started && r.outcome != RunOutcome::Unsound;
  d["rest_tolerance"] =
      r.restTolerance ? py::cast(RestToleranceText(*r.restTolerance)) : py::object(py::none());
  d["rest_tolerance_m"] = rest ? py::cast(r.restToleranceMetres) : py::none();
  d["remaining_travel_m"] = rest ? py::cast(r.remainingTravel) : py::none();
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
  // As run.json has them: only with the option on, and nothing of an unsound run.
  const bool hydroplane =
      in.physics.hydroplaneFroude > 0 && r.started && r.outcome != RunOutcome::Unsound;
  const HydroplaningRecord& h = r.hydroplaning;
  d["hydroplaning_time_min"] = hydroplane ? py::cast(h.time) : py::none();
  d["hydroplaning_start_min"] = hydroplane && h.time > 0 ? py::cast(h.start) : py::none();
  d["hydroplaning_length_m"] = hydroplane ? py::cast(h.maxLength) : py::none();
  d["hydroplaning_travel_m"] = hydroplane ? py::cast(h.travel) : py::none();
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
  if (mem.strength) {
    d["cell_strain"] = Array(std::move(mem.cellStrain), {blocks, cells});
    d["cell_yield_strength"] = Array(std::move(mem.cellYield), {blocks, cells});
  } else {
    d["cell_strain"] = py::none();
    d["cell_yield_strength"] = py::none();
  }
  return d;
}

// One case: the form's checks on its texts, then the run with the writers asked for. Outcomes come
// back as values; a refusal or a failure to write is raised as the package's error.
py::dict Run(const py::dict& texts, const std::string& rheology, const py::object& bed,
             const std::string& scheme, const py::object& outDir, const py::object& outFile,
             const py::object& frontFile, bool tidy, const py::object& paramFile, bool untilRest,
             std::optional<double> restCeiling, const py::dict& physicsTexts,
             const std::optional<std::string>& restTolerance) {
  InputTexts in = Texts(texts, rheology);
  const std::optional<BedPoints> points = Points(bed);
  const bool sheets = !outDir.is_none();
  if (sheets) in.OutPath = FsBytes(outDir);
  in.OutFile = FsBytes(outFile);
  in.FrontFile = FsBytes(frontFile);
  const std::optional<SchemeVariant> variant = SchemeNamed(scheme);
  if (!variant) throw py::value_error("unknown scheme '" + scheme + "' (classic or implicit)");
  if (untilRest && restCeiling && !RestCeilingUsable(*restCeiling))
    throw py::value_error(kUntilRestValues);
  const std::optional<RestTolerance> tolerance = RestToleranceArg(restTolerance, untilRest);

  std::variant<RunInputs, ValidationFault> parsed =
      points ? ParseInputs(in, sheets, BoxNumbers{}, *points) : ParseInputs(in, sheets);
  if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed))
    throw InputFault(*fault);
  RunInputs& inputs = std::get<RunInputs>(parsed);
  ReadPhysics(physicsTexts, inputs.physics);

  RunOptions options;
  options.writeSheets = sheets;
  options.scheme = *variant;
  options.paramFile = FsBytes(paramFile);
  options.untilRest = {untilRest, untilRest ? restCeiling : std::nullopt, tolerance};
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
  switch (result.outcome) {
    case RunOutcome::Refused:
      if (result.refusal) throw InputFault(*result.refusal);
      if (const std::string& option = result.refusedOption; !option.empty())
        throw InputFault(result.message.substr(option.size() + 2), option, "");
      throw InputFault(result.message, "scheme", "");
    case RunOutcome::BedFileRefused: throw BedFault(result.message, inputs.BedFile());
    case RunOutcome::ResultFileFailed: throw ResultFileFault(result.message, result.file);
    default: break;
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

void SaveParamTexts(const py::object& path, const py::dict& texts, const std::string& rheology) {
  FileFault file;
  const std::string fault = SaveParam(FsBytes(path), Texts(texts, rheology), &file);
  if (!fault.empty()) throw ResultFileFault(fault, file);
}

// The proposal, or with `forAnswer` the longest step `scheme` answers to (--step auto).
py::tuple ProposeStep(const std::string& initLen, const std::string& nodes,
                      const std::string& artVisc, const std::string& scheme, bool forAnswer) {
  const std::optional<SchemeVariant> variant = SchemeNamed(scheme);
  if (!variant) throw py::value_error("unknown scheme '" + scheme + "' (classic or implicit)");
  const TimeStepProposal p = ProposeStepFor(initLen, nodes, artVisc, *variant, forAnswer);
  return py::make_tuple(p.text ? py::cast(*p.text) : py::none(), p.whyNot);
}

// The bed's points as its reader takes them; its refusal a BedError.
py::tuple ReadBed(const py::object& path) {
  ModelState ms;
  const std::string name = FsBytes(path);
  const BedReadResult read = ReadBedFile(name, ms);
  if (!read.ok) throw BedFault(read.message, name);
  std::vector<double> x, z;
  for (int i = 1; i <= ms.NB; ++i) {
    x.push_back(ms.BedLoc[i]);
    z.push_back(ms.BedElev[i]);
  }
  const py::ssize_t n = static_cast<py::ssize_t>(x.size());
  return py::make_tuple(Array(std::move(x), {n}), Array(std::move(z), {n}));
}

// A bed file of these points, refused as a run would refuse them (a BedError). The numbers are
// written as the shortest texts that read back the same. Returns the write's fault, or empty.
void WriteBed(const py::object& path, const std::vector<double>& x, const std::vector<double>& z) {
  ModelState ms;
  const BedReadResult check = ReadBedPoints(BedPoints{x, z}, ms);
  if (!check.ok) throw BedFault(check.message, "");
  std::string text = std::to_string(x.size());
  for (std::size_t k = 0; k < x.size(); ++k) {
    text += "\r\n" + ShortestText(x[k]) + " " + ShortestText(z[k]);
    // No file is written that a run would not read (it ends with one more line end).
    if (text.size() + 2 > kMaxBedBytes)
      throw BedFault("The points make a bed elevation data file larger than " +
                         std::to_string(kMaxBedBytes >> 20) + " MiB, more than a bed is read to!",
                     "");
  }
  FileFault file;
  const std::string fault = WriteBedFile(FsBytes(path), text, &file);
  if (!fault.empty()) throw ResultFileFault(fault, file);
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

// summary.csv's table as columns, in its rows' order (by case): (name, kind, values), the kind
// "case" or "integer" (an int64 array), "number" (float64, NaN where the cell is empty), "flag"
// (True, False or None) or "text". A varied input's values are numbers as the summary writes them
// (the node count whole), the rheology its keys.
py::list SummaryColumnsOf(const sweep::SweepPlan& plan, std::vector<sweep::Row> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const sweep::Row& a, const sweep::Row& b) { return a.number < b.number; });
  const py::ssize_t n = static_cast<py::ssize_t>(rows.size());
  py::list columns;
  const auto add = [&](const std::string& name, const char* kind, py::object values) {
    columns.append(py::make_tuple(FsText(name), kind, std::move(values)));
  };
  const auto whole = [&](const auto& of) {
    py::array_t<long long> a(n);
    for (py::ssize_t k = 0; k < n; ++k) a.mutable_at(k) = of(rows[static_cast<std::size_t>(k)]);
    return a;
  };
  const auto texts = [&](const auto& of) {
    py::list l;
    for (const sweep::Row& r : rows) l.append(FsText(of(r)));
    return l;
  };
  add("case", "case", whole([](const sweep::Row& r) { return static_cast<long long>(r.number); }));
  for (std::size_t v = 0; v < plan.vary.size(); ++v) {
    const sweep::Vary& vary = plan.vary[v];
    const auto text = [v](const sweep::Row& r) { return r.values[v]; };
    bool numbers = vary.box.has_value();
    std::vector<double> values;
    for (const sweep::Row& r : rows) {
      const std::optional<double> x = numbers ? ParseNumber(r.values[v]) : std::nullopt;
      numbers = numbers && x.has_value();
      values.push_back(x.value_or(0));
    }
    if (!numbers) {
      add(vary.name, "text", texts(text));
    } else if (vary.integer) {
      add(vary.name, "integer", whole([&](const sweep::Row& r) {
            return static_cast<long long>(*ParseNumber(text(r)));
          }));
    } else {
      add(vary.name, "number", Array(std::move(values), {n}));
    }
  }
  for (const SummaryColumn& c : kSummaryColumns) {
    switch (c.kind) {
      case SummaryColumn::kOutcome:
        add(c.name, "text", texts([](const sweep::Row& r) { return r.outcome; }));
        break;
      case SummaryColumn::kMessage:
        add(c.name, "text", texts([](const sweep::Row& r) { return r.message; }));
        break;
      case SummaryColumn::kWord:
        add(c.name, "text", texts([&c](const sweep::Row& r) { return r.*c.text; }));
        break;
      case SummaryColumn::kTimed:
      case SummaryColumn::kMeasured:
      case SummaryColumn::kWall: {
        std::vector<double> values;
        for (const sweep::Row& r : rows)
          values.push_back(CellNumber(r, c).value_or(std::numeric_limits<double>::quiet_NaN()));
        add(c.name, "number", Array(std::move(values), {n}));
        break;
      }
      case SummaryColumn::kFlag: {
        py::list flags;
        for (const sweep::Row& r : rows) {
          const std::optional<bool> f = CellFlag(r, c);
          flags.append(f ? py::cast(*f) : py::none());
        }
        add(c.name, "flag", flags);
        break;
      }
    }
  }
  const std::vector<GaussianTarget> terms = GaussianTargets(plan.targets);
  if (!terms.empty()) {
    std::vector<std::vector<double>> cells(1 + terms.size());
    for (const sweep::Row& r : rows) {
      const std::vector<double> row = LikelihoodCells(r, terms);
      for (std::size_t k = 0; k < row.size(); ++k) cells[k].push_back(row[k]);
    }
    add(kLogLikColumn, "number", Array(std::move(cells[0]), {n}));
    for (std::size_t k = 0; k < terms.size(); ++k)
      add(kMisfitPrefix + terms[k].name, "number", Array(std::move(cells[1 + k]), {n}));
  }
  if (!study::HydroplaningColumns(plan)) return columns;
  for (const SummaryColumn& c : kHydroplaningColumns) {
    std::vector<double> values;
    for (const sweep::Row& r : rows)
      values.push_back(CellNumber(r, c).value_or(std::numeric_limits<double>::quiet_NaN()));
    add(c.name, "number", Array(std::move(values), {n}));
  }
  return columns;
}

// A target and its uncertainty, as dorv.sweep hands them on: (value, sigma or None).
using Observed = std::pair<double, std::optional<double>>;

// A sweep through dorv-sweep's own plan, cases, runner, rounds and summary. `vary` holds
// (column name, NAME=VALUES as dorv-sweep takes it). Returns the summary as summary.csv holds it,
// with the reports dorv-sweep prints.
py::dict Sweep(const py::dict& texts, const std::string& rheology, const py::object& paramFile,
               const std::vector<std::pair<std::string, std::string>>& vary,
               const std::string& sample, const std::string& scheme, const std::string& step,
               const std::vector<std::string>& correlate, std::optional<std::string> checkStep,
               std::optional<std::string> untilRest, const std::optional<Observed>& targetRunout,
               const std::optional<Observed>& targetStop,
               const std::optional<Observed>& targetDepth,
               const std::optional<Observed>& targetTail,
               const std::optional<Observed>& targetLength, const py::object& targetProfile,
               std::optional<double> tolerance, bool search, const py::object& budgetGiven,
               std::optional<double> resolution, const py::object& jobsGiven,
               const py::object& progress, const py::object& keepSheets,
               const py::dict& physicsTexts, const std::optional<Observed>& targetVelocity,
               const std::optional<std::string>& restTolerance, const py::object& calibrate,
               const py::object& lanesGiven) {
  using namespace sweep;
  SweepPlan plan;
  plan.base = Texts(texts, rheology);
  ReadPhysics(physicsTexts, plan.physics);
  plan.paramFile = FsBytes(paramFile);
  // Every case finds the bed wherever the runs start, as dorv-sweep has it.
  if (!plan.base.BedFile.empty() && std::filesystem::path(plan.base.BedFile).is_relative()) {
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(plan.base.BedFile, ec);
    if (!ec) plan.base.BedFile = abs.lexically_normal().string();
  }
  // A column named as the module names it (tau_y) is no input sweep.toml can name.
  bool renamed = false;
  for (const auto& [name, arg] : vary) {
    std::string why;
    std::optional<Vary> v = ParseVary(arg, why);
    if (!v) throw py::value_error("vary " + why);
    renamed = renamed || v->name != name;
    v->name = name;
    plan.vary.push_back(std::move(*v));
  }
  if (!sample.empty()) {
    std::string why;
    const std::optional<Sample> s = ParseSample(sample, why);
    if (!s) throw py::value_error("sample " + why);
    plan.sample = *s;
    if (plan.sample.kind == SampleKind::Posterior) {
      if (const std::string fault = AddPosteriorInputs(plan, "sample " + sample); !fault.empty())
        throw py::value_error(fault);
    }
  }
  // dorv-sweep --calibrate N[:SEED]: the first population is the sample.
  const bool calibrating = !calibrate.is_none();
  if (calibrating) {
    const std::string population = py::str(calibrate);
    const std::optional<Sample> first = ParsePopulation(population);
    if (!first)
      throw py::value_error("calibrate '" + population +
                            "': a population of at least 2 cases and a seed, N[:SEED]");
    if (!sample.empty())
      throw py::value_error("calibrate draws its own population; give no sample");
    if (search) throw py::value_error("calibrate and search do not go together");
    plan.sample = *first;
    plan.posterior.on = true;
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
  if (untilRest) {
    const std::optional<UntilRest> rest = ParseUntilRest(*untilRest);
    if (!rest) throw py::value_error(kUntilRestValues);
    plan.untilRest = *rest;
  }
  plan.untilRest.tolerance = RestToleranceArg(restTolerance, plan.untilRest.on);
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
  const auto take = [&](const std::optional<Observed>& given,
                        std::optional<double> Targets::*target,
                        std::optional<double> Targets::*sigma) {
    if (!given) return;
    plan.targets.*target = given->first;
    plan.targets.*sigma = given->second;
  };
  take(targetRunout, &Targets::runout, &Targets::runoutSigma);
  take(targetStop, &Targets::stopTime, &Targets::stopTimeSigma);
  take(targetDepth, &Targets::depth, &Targets::depthSigma);
  take(targetTail, &Targets::tail, &Targets::tailSigma);
  take(targetLength, &Targets::length, &Targets::lengthSigma);
  take(targetVelocity, &Targets::velocity, &Targets::velocitySigma);
  if (!targetProfile.is_none()) {
    if (const std::string fault = LoadProfile(plan.targets, FsBytes(targetProfile)); !fault.empty())
      throw py::value_error("target_profile " + fault);
  }
  if (tolerance) plan.targets.tolerance = *tolerance;
  plan.search.on = search;
  const long long budget = Count(budgetGiven, "budget");
  if (budget > INT_MAX)
    throw py::value_error("budget: at most " + std::to_string(INT_MAX) + " runs");
  if (calibrating && !budgetGiven.is_none()) {
    plan.posterior.budget = static_cast<int>(std::clamp<long long>(budget, INT_MIN, INT_MAX));
  } else if (!budgetGiven.is_none()) {
    plan.search.budget = static_cast<int>(std::max<long long>(budget, 0));
  }
  if (resolution) plan.search.resolution = resolution;
  // The arguments by their names here: target_runout for --target-runout.
  const auto named = [](std::string_view option) {
    std::string name(option.substr(2));
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
  };
  if (const std::string problem = CheckPlan(plan, tolerance.has_value(), named); !problem.empty())
    throw py::value_error(problem);

  RunSettings settings;
  const long long jobs = Count(jobsGiven, "jobs");
  if (!jobsGiven.is_none() && !(jobs >= 1 && jobs <= kMostJobs))
    throw py::value_error("jobs: 1 to " + std::to_string(kMostJobs) + " cases at once, not " +
                          std::string(py::str(jobsGiven)));
  settings.jobs = jobs > 0 ? static_cast<int>(jobs) : Cores();
  const long long lanes = Count(lanesGiven, "lanes");
  if (!lanesGiven.is_none() && !(lanes >= 1 && lanes <= kMostLanes))
    throw py::value_error("lanes: 1 to " + std::to_string(kMostLanes) +
                          " cases a job steps together, not " + std::string(py::str(lanesGiven)));
  settings.lanes = static_cast<int>(lanes);
  if (!keepSheets.is_none()) settings.sheetsDir = FsBytes(keepSheets);
  // A kept sheet that could not be written stops the sweep, as it stops dorv-sweep.
  std::optional<ResultFileFault> sheetFault;
  std::vector<Row> rows;
  std::atomic<bool> stop{false};
  std::optional<py::error_already_set> pending;
  int doneBefore = 0;
  const int planned = search ? plan.search.budget : calibrating ? plan.posterior.budget : 0;

  // One round of cases on settings.jobs threads, the caller's thread waiting with the GIL
  // released but for a moment every tenth of a second: for Ctrl-C and the progress bar.
  const auto round = [&](const std::vector<Case>& cases) {
    Progress counts;
    const auto onRow = [&](const Row& row) {
      if (row.sheetFailed) {
        if (!sheetFault)
          sheetFault.emplace("case " + std::to_string(row.number) + ": " + row.message,
                             row.sheetFile);
        return false;
      }
      if (row.outcome != kStopped) rows.push_back(row);
      return true;
    };
    // No thread to wait beside: the cases run here, with the GIL released and no Ctrl-C.
    const auto inPlace = [](const std::function<void()>& run) {
      py::gil_scoped_release release;
      run();
    };
    CasesThread runner(plan, cases, settings, stop, counts, onRow, inPlace);
    const int total = search || calibrating ? planned : static_cast<int>(cases.size());
    for (bool done = false; !done;) {
      {
        py::gil_scoped_release release;
        done = runner.WaitFor(std::chrono::milliseconds(100));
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
    std::exception_ptr fault;
    {
      py::gil_scoped_release release;
      fault = runner.Join();
    }
    // The cases' own exception (MemoryError for memory they could not have) is the call's.
    if (fault) std::rethrow_exception(fault);
    if (sheetFault && !pending) throw *sheetFault;
    doneBefore += counts.done.load();
    if (!progress.is_none() && !pending)
      progress(doneBefore, search || calibrating ? doneBefore : total);
  };

  std::string intervals;
  std::optional<PosteriorRounds> posterior;
  if (calibrating) {
    posterior.emplace(plan);
    while (!pending) {
      const std::vector<Case> next = posterior->NextRound(rows);
      if (next.empty()) break;
      round(next);
    }
  } else if (!search) {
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
  d["summary"] = FsText(SortedSummary(Names(plan), rows, GaussianTargets(plan.targets),
                                      study::HydroplaningColumns(plan)));
  d["columns"] = SummaryColumnsOf(plan, rows);
  d["counts"] = FsText(Counts(rows));
  d["intervals"] = FsText(intervals);
  d["ranking"] = FsText((search || plan.targets.any()) ? RankingReport(plan, rows) : std::string());
  d["varied"] = FsTexts(Names(plan));
  // What dorv-sweep would have written beside the summary, for dorv.save to leave a folder that
  // dorv-plot, dorv-sweep --sweep and a --sample posterior: read as the command's.
  d["sweep_toml"] = FsText(renamed ? std::string() : SweepToml(plan));
  if (posterior) {
    d["posterior_fault"] = FsText(posterior->Fault());
    if (posterior->Fault().empty()) {
      const PosteriorReport report = ReportPosterior(plan, *posterior, rows);
      d["posterior"] = FsText(report.csv);
      d["posterior_summary"] = FsText(report.summary);
      d["posterior_inputs"] = FsText(report.inputs);
      d["posterior_correlations"] = FsText(report.correlations);
      d["flow_curve"] = FsText(report.flowCurve);
    }
  }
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
  const std::string name = py::cast<std::string>(m.attr("__name__"));
  ErrorsModule() = name.substr(0, name.rfind('.') + 1) + "_errors";
  py::register_exception_translator(&TranslateFaults);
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

  m.def("number_text", &ShortestText, py::arg("value"),
        "The shortest text that reads back as the same double.");
  m.def(
      "parse_number", [](const std::string& text) { return ParseNumber(text); }, py::arg("text"),
      "A number as the input form reads it, or None.");
  m.def("propose_time_step", &ProposeStep, py::kw_only(), py::arg("init_len"), py::arg("nodes"),
        py::arg("art_visc") = "", py::arg("scheme") = "classic", py::arg("for_answer") = false,
        "(the proposed step's text or None, why there is none): Calculate Time Step's proposal, "
        "or with for_answer the longest step the scheme answers to.");
  m.def("load_param", &LoadParamTexts, py::arg("path"),
        "A parameter file's texts, as dorv-batch reads it: found, items_read, problem, texts, "
        "rheology, beds_tried.");
  m.def("save_param", &SaveParamTexts, py::kw_only(), py::arg("path"), py::arg("texts"),
        py::arg("rheology"),
        "Writes a parameter file of the texts; a ResultFileError when it cannot.");
  // The arguments by name only: the package's calls cannot swap two of a kind unnoticed.
  m.def("run", &Run, py::kw_only(), py::arg("texts"), py::arg("rheology"), py::arg("bed"),
        py::arg("scheme"), py::arg("out_dir"), py::arg("out_file"), py::arg("front_file"),
        py::arg("tidy"), py::arg("param_file"), py::arg("until_rest") = false,
        py::arg("rest_ceiling").none(true) = py::none(), py::arg("physics") = py::dict(),
        py::arg("rest_tolerance").none(true) = py::none(),
        "One case from the input form's texts: a dict of its outcome. Raises InputError, BedError "
        "or ResultFileError.");
  m.def("read_bed", &ReadBed, py::arg("path"),
        "(locations, elevations) of a bed file, read as a run reads it; else a BedError.");
  m.def("write_bed", &WriteBed, py::kw_only(), py::arg("path"), py::arg("x"), py::arg("z"),
        "Writes a bed file of these points; a BedError for points a run would refuse, a "
        "ResultFileError when the file cannot be written.");
  m.def("read_sheets", &ReadSheets, py::kw_only(), py::arg("out_path"), py::arg("front_path"),
        "Both sheets read back into a dict, or with `error` the first refusal.");
  m.def("sweep", &Sweep, py::kw_only(), py::arg("texts"), py::arg("rheology"),
        py::arg("param_file"), py::arg("vary"), py::arg("sample"), py::arg("scheme"),
        py::arg("step"), py::arg("correlate"), py::arg("check_step").none(true),
        py::arg("until_rest").none(true), py::arg("target_runout").none(true),
        py::arg("target_stop_time").none(true), py::arg("target_depth").none(true),
        py::arg("target_tail").none(true), py::arg("target_length").none(true),
        py::arg("target_profile").none(true), py::arg("tolerance").none(true), py::arg("search"),
        py::arg("budget").none(true), py::arg("resolution").none(true), py::arg("jobs").none(true),
        py::arg("progress").none(true), py::arg("keep_sheets").none(true) = py::none(),
        py::arg("physics") = py::dict(), py::arg("target_velocity").none(true) = py::none(),
        py::arg("rest_tolerance").none(true) = py::none(), py::arg("calibrate") = py::none(),
        py::arg("lanes").none(true) = py::none(),
        "A sweep through dorv-sweep's plan, runner and summary: a dict of the summary's text and "
        "dorv-sweep's reports.");
  m.def("cores", &sweep::Cores, "The cores a sweep runs on by default.");
  DefineHazard(m);
#ifdef DORV_PYTHON_REPORT
  DefineReport(m);
#endif
  m.def("summary_columns", &SummaryColumns,
        "summary.csv's fixed columns, each with its kind: text, number or flag.");
  // The closing notes that tell how a run read back from its sheets ended.
  m.attr("UNSOUND_NOTE_START") = std::string(kUnsoundNoteStart);
  m.attr("CUT_SHORT_NOTE_START") = std::string(kCutShortNoteStart);
  m.attr("BEYOND_BED_NOTE_START") = std::string(kBeyondBedNoteStart);
  m.attr("IMPLICIT_NOTE") = SchemeNote(SchemeVariant::Implicit);
}
