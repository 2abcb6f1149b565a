#pragma once
// The report of a sweep folder, for dorv-plot --report and the Python module alike: its
// provenance, inputs, calibration, figures, exceedance and named locations, sensitivity and stop
// reasons, as one self-contained page.

#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/RunFigures.h"
#include "report/Report.h"

namespace dorv::report {

// A figure for the report: drawn, its warnings kept, inline as SVG with its caption.
std::string ReportFigure(const Figure& figure, const char* name, const std::string& caption);
std::string Paragraph(const std::string& text);
// "None." or the warnings as a list.
std::string WarningsHtml(const Warnings& warnings);

// The sections of the report of the sweep folder `dir` (summary.csv and the sweep.toml beside
// it), the warnings found on the way added to `warnings`; false with `fault` set when the
// summary cannot be read or the sweep.toml's targets are refused.
bool SweepReport(const std::string& dir, std::vector<ReportSection>& sections, Warnings& warnings,
                 std::string& fault);

// The whole page: the sections, then the warnings and who made it (`maker`, the version, now).
std::string FinishedReport(const std::string& title, std::vector<ReportSection> sections,
                           const Warnings& warnings, const std::string& maker);

}  // namespace dorv::report

// dorv-plot, where the report began, names these as its own.
namespace dorv::plot {
using namespace dorv::report;
}  // namespace dorv::plot
