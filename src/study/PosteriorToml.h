#pragma once
// sweep.toml's [posterior], of a calibration (--calibrate): how its population moves, and its
// budget. The study layer's own: the rest of the file is SweepPlan.cpp's.

#include <string>

#include <toml++/toml.h>

#include "study/SweepPlan.h"

namespace dorv::study {

// The table; with `identityOnly` without the budget, which decides where the rounds end, not
// what they are: a calibration goes on with a larger one.
toml::table PosteriorTable(const PosteriorPlan& posterior, bool identityOnly);
// [posterior] into the plan; empty on success (or without the table), else what is wrong with it.
std::string ReadPosteriorTable(const toml::table& t, SweepPlan& plan);

}  // namespace dorv::study
