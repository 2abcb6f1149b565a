#include "numerics/Rheology.h"

#include <iterator>

#include "numerics/BilinearScheme.h"
#include "numerics/HBScheme.h"

namespace dorv {

namespace {

const RheologyInfo kRheologies[] = {
    {Rheology::HerschelBulkley, "hb", "Herschel-Buckley", "Running Herschel-Bulkley Model...",
     "N", "Yield Strength(Pa)", &PrepareHBScheme},
    {Rheology::Bilinear, "bilinear", "Bilinear", "Running Bilinear Model...",
     "Ratio of Strain Rates", "Apparent Yield Strength(Pa)", &PrepareBilinearScheme},
};

}  // namespace

const RheologyInfo& RheologyOf(Rheology r) { return kRheologies[static_cast<int>(r)]; }
const RheologyInfo* RheologiesBegin() { return std::begin(kRheologies); }
const RheologyInfo* RheologiesEnd() { return std::end(kRheologies); }

}  // namespace dorv
