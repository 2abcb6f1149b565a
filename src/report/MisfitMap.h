#pragma once
// dorv-plot --misfit-map A,B: the targets a sweep was held against, from its sweep.toml (or the
// --observed runout), and the map of its cases over two varied inputs.

#include <optional>
#include <string>

#include "figures/CalibrationFigures.h"

namespace dorv::report {

// The map of `spec` ("A,B", two varied inputs of the summary; a third varied input of at most
// twelve values gives a panel per value). Its targets are the --observed runout when given, else those of the
// sweep.toml in `folder`; its log axes those the sweep sampled on a log scale. Empty on
// success, else the fault.
std::string MisfitMapOf(const SweepSummary& summary, const std::string& spec,
                        const std::string& folder, std::optional<double> observed,
                        std::optional<double> tolerance, Figure& figure, Warnings& warnings);

}  // namespace dorv::report

// dorv-plot, where the report began, names these as its own.
namespace dorv::plot {
using namespace dorv::report;
}  // namespace dorv::plot
