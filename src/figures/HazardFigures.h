#pragma once
// The figures of a sample of cases: exceedance of runout and front with their bands, the spread
// of the final thickness, and the rank correlation of the varied inputs with the measures.

#include <string>
#include <vector>

#include "figures/Figure.h"
#include "figures/RunFigures.h"
#include "results/Hazard.h"
#include "results/SummaryTable.h"

namespace dorv {

// P(runout > x) and P(front at or beyond X) with their 90 % Wilson bands; with an envelope of
// at least one profile, a last panel of its 5, 50 and 95 %. Unsound and refused cases are named
// in the notes, never counted as runouts.
Figure ExceedanceFigure(const HazardSample& sample, const ThicknessEnvelope* envelope,
                        Warnings& warnings);

// One panel per measure: a bar (a stem with its disc) from zero to each input's correlation.
Figure SensitivityFigure(const std::vector<SensitivityEntry>& entries, Warnings& warnings);

}  // namespace dorv
