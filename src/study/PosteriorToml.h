#pragma once
// sweep.toml's [posterior], of a calibration (--calibrate): how its population moves, and its
// budget; and [posterior_sample], of a sample drawn from one (--sample posterior:DIR:N). The study
// layer's own: the rest of the file is SweepPlan.cpp's.

#include <string>

#include <toml++/toml.h>

#include "study/SweepPlan.h"

namespace dorv::study {

// The table; with `identityOnly` without the budget, which decides where the rounds end, not
// what they are: a calibration goes on with a larger one.
toml::table PosteriorTable(const PosteriorPlan& posterior, bool identityOnly);
// Both tables, where the plan has them. A posterior sample's names the posterior.csv it drew from
// by its SHA-256 (part of the identity) and, for the reader, the inputs it took from it.
void InsertPosteriorTables(toml::table& t, const SweepPlan& plan, bool identityOnly);
// [posterior] into the plan, and a posterior sample's inputs read again from its folder, which
// must hold the posterior.csv the sweep drew from; empty on success, else what is wrong.
std::string ReadPosteriorTable(const toml::table& t, SweepPlan& plan);

}  // namespace dorv::study
