#include "numerics/Rheology.h"

#include <iterator>

#include "numerics/BilinearScheme.h"
#include "numerics/HBScheme.h"
#include "numerics/ImplicitHBScheme.h"

namespace dorv {

namespace {

const RheologyInfo kRheologies[] = {
    // The sheet name "Herschel-Buckley" is kept misspelt, as every sheet written so far has it.
    {Rheology::HerschelBulkley, "hb", "Herschel-Buckley", "Running Herschel-Bulkley Model...",
     "N", "Yield Strength(Pa)", &PrepareHBScheme, &PrepareImplicitHBScheme},
    {Rheology::Bilinear, "bilinear", "Bilinear", "Running Bilinear Model...",
     "Ratio of Strain Rates", "Apparent Yield Strength(Pa)", &PrepareBilinearScheme,
     nullptr},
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

const char* SchemeNote(SchemeVariant v) {
  return v == SchemeVariant::Implicit
             ? "Scheme: implicit yield (yield resistance stops a node but never reverses it)"
             : nullptr;
}

}  // namespace dorv
