// dorv._dorv's hazard of a sweep: exceedance, the named locations and the sensitivity, through
// the results and study layers as dorv-plot draws them, their tables in dorv-plot's bytes.

#include "python/Hazard.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/FileOps.h"
#include "results/ShownCurves.h"
#include "results/SummaryTable.h"
#include "results/SweepStatistics.h"
#include "study/Locations.h"
#include "study/SweepRecord.h"

namespace py = pybind11;

namespace dorv::python {

namespace {

// The summary given as its text (named `name`), or read from the file `name`.
SweepSummary SummaryOf(const std::optional<std::string>& text, const std::string& name) {
  SweepSummary summary;
  const std::string fault =
      text ? ParseSweepSummary(*text, name, summary) : ReadSweepSummary(name, summary);
  if (!fault.empty()) throw py::value_error(fault);
  if (summary.inputs.empty()) throw py::value_error(name + ": the summary names no varied input");
  return summary;
}

// A sweep's exceedance as `dorv-plot --sweep SUMMARY --exceedance --at AT` gives it: the table
// exceedance.csv, the lines printed for the locations, the warnings of the kept sheets' envelope
// (read from `folder`'s cases, when a folder is given) and the locations held to the bed its
// sweep.toml names.
py::dict Exceedance(const std::optional<std::string>& text, const std::string& name,
                    const std::string& folder, const std::string& at) {
  const SweepSummary summary = SummaryOf(text, name);
  std::vector<NamedLocation> locations;
  if (!at.empty()) {
    if (const std::string why = ParseLocations(at, locations); !why.empty())
      throw py::value_error("at " + at + ": " + why);
  }
  if (!folder.empty()) {
    if (const std::string why =
            study::LocationsFault(locations, study::RecordedBedFile(folder), "at");
        !why.empty())
      throw py::value_error(why);
  }
  const HazardSample sample = SampleOf(summary);
  std::vector<std::string> warnings;
  ThicknessEnvelope envelope;
  if (!folder.empty()) envelope = KeptEnvelope(folder, sample, warnings);
  std::vector<double> keep;
  for (const NamedLocation& l : locations) keep.push_back(l.x);
  const ShownCurves curves = ShownCurvesOf(sample, keep);
  const std::vector<LocationShare> shares = LocationShares(sample, locations);
  std::vector<std::string> lines;
  for (const LocationShare& l : shares) lines.push_back(ReachLine(sample, l));
  py::dict d;
  d["csv"] = ExceedanceCsv(sample, curves, envelope.profiles ? &envelope : nullptr, shares);
  d["lines"] = lines;
  d["warnings"] = warnings;
  return d;
}

// sensitivity.csv as `dorv-plot --sweep SUMMARY --sensitivity` writes it: Spearman's, and the
// Sobol indices of a Saltelli design that `folder`'s sweep.toml records (or of `design_rows`).
py::dict Sensitivity(const std::optional<std::string>& text, const std::string& name,
                     const std::string& folder, std::optional<int> designRows) {
  const SweepSummary summary = SummaryOf(text, name);
  std::vector<std::string> warnings;
  const std::vector<SensitivityEntry> entries = dorv::Sensitivity(summary);
  std::optional<int> rows = designRows;
  if (!rows && !folder.empty()) rows = study::SaltelliRows(folder, summary.inputs.size(), warnings);
  if (rows && *rows < 1) throw py::value_error("design_rows: a count of rows above zero");
  py::dict d;
  d["csv"] = rows ? SobolSensitivityCsv(entries, SobolOfSummary(summary, *rows), summary.inputs)
                  : SensitivityCsv(entries);
  d["sobol"] = rows.has_value();
  d["warnings"] = warnings;
  return d;
}

}  // namespace

void DefineHazard(py::module_& m) {
  m.def("exceedance", &Exceedance, py::kw_only(), py::arg("text").none(true), py::arg("name"),
        py::arg("folder"), py::arg("at"),
        "dorv-plot's exceedance.csv of a summary (its text, or the file `name`), with the lines of "
        "the --at locations and the envelope's warnings: a dict of csv, lines and warnings.");
  m.def("sensitivity", &Sensitivity, py::kw_only(), py::arg("text").none(true), py::arg("name"),
        py::arg("folder"), py::arg("design_rows").none(true),
        "dorv-plot's sensitivity.csv of a summary, with the Sobol indices of a Saltelli design: a "
        "dict of csv, sobol and warnings.");
}

}  // namespace dorv::python
