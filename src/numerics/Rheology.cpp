#include "numerics/Rheology.h"

#include <iterator>
#include <limits>

#include "numerics/BilinearScheme.h"
#include "numerics/HBScheme.h"
#include "numerics/ImplicitHBScheme.h"
#include "numerics/RunParams.h"

namespace dorv {

namespace {

const RheologyInfo kRheologies[] = {
    // The sheet name "Herschel-Buckley" and the form's "Herchel-Buckley Exponent, n" are kept
    // misspelt, as every sheet written so far and the form have always had them.
    {Rheology::HerschelBulkley, "hb", "Herschel-Buckley", "Running Herschel-Bulkley Model...", "N",
     "Yield Strength(Pa)", "optHB", "Herschel-Bulkley", "Herchel-Buckley Exponent, n",
     "Yield Strength (Pa)", 1, "N cannot be greater than 1!", &PrepareHBScheme,
     &PrepareImplicitHBScheme},
    {Rheology::Bilinear, "bilinear", "Bilinear", "Running Bilinear Model...",
     "Ratio of Strain Rates", "Apparent Yield Strength(Pa)", "optBilinear", "Bilinear",
     "Ratio of Strain Rates, r", "Apparent Yield Strength (Pa)",
     std::numeric_limits<double>::infinity(), nullptr, &PrepareBilinearScheme, nullptr},
};

}  // namespace

const RheologyInfo& RheologyOf(Rheology r) { return kRheologies[static_cast<int>(r)]; }
const RheologyInfo* RheologiesBegin() { return std::begin(kRheologies); }
const RheologyInfo* RheologiesEnd() { return std::end(kRheologies); }

const char* SchemeKey(SchemeVariant v) {
  return v == SchemeVariant::Implicit ? "implicit" : "classic";
}

std::optional<SchemeVariant> SchemeNamed(std::string_view key) {
  for (SchemeVariant v : {SchemeVariant::Classic, SchemeVariant::Implicit}) {
    if (key == SchemeKey(v)) return v;
  }
  return std::nullopt;
}

double AnswerStepMultiple(SchemeVariant v, double artVisc, double dx) {
  if (v != SchemeVariant::Implicit) return 1;
  // Beyond this the smoothing of a step, lambda * ArtVisc, would be capped and stop falling with
  // the step.
  const double uncapped = kMaxStepSmoothing / artVisc;
  double multiple = uncapped < kFirstOrderStepMultiple ? uncapped : kFirstOrderStepMultiple;
  const double mesh = (kFrontAdvancePerStep * dx / kFastestFront) / ProposedTimeStep(dx);
  if (mesh < multiple) multiple = mesh;
  return multiple > 1 ? multiple : 1;
}

const char* SchemeNote(SchemeVariant v) {
  return v == SchemeVariant::Implicit
             ? "Scheme: implicit yield (yield resistance stops a node but never reverses it)"
             : nullptr;
}

}  // namespace dorv
