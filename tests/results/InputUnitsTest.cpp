// Each input's unit as the input form labels it, found by its box name with or without "txt".

#include "results/InputUnits.h"

#include <gtest/gtest.h>

namespace {

TEST(InputUnits, EachInputBoxNameHasTheUnitOfItsLabel) {
  const struct {
    const char* name;
    const char* titled;
  } cases[] = {
      {"TauY", "TauY (Pa)"},
      {"txtTauY", "txtTauY (Pa)"},
      {"GammaR", "GammaR (1/s)"},
      {"RhoMud", "RhoMud (kg/m³)"},
      {"rhoambient", "rhoambient (kg/m³)"},
      {"XTail", "XTail (m)"},
      {"InitLen", "InitLen (m)"},
      {"Dmax", "Dmax (m)"},
      {"DeltaT", "DeltaT (s)"},
      {"EndTime", "EndTime (min)"},
      {"WriteOutPeriod", "WriteOutPeriod (min)"},
      {"HBExp", "HBExp (–)"},
      {"ArtVisc", "ArtVisc (–)"},
      // The physics options that are numbers; a word (basal, slope) has no unit.
      {"friction_deg", "friction_deg (°)"},
      {"voellmy_xi", "voellmy_xi (m/s²)"},
      {"tau_y_remoulded", "tau_y_remoulded (Pa)"},
      {"hydroplane_factor", "hydroplane_factor (–)"},
      {"basal", "basal"},
      // A count, the rheology, and what is no input: the name alone.
      {"Nodes", "Nodes"},
      {"rheology", "rheology"},
      {"tauy", "tauy"},
      {"txt", "txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(dorv::InputWithUnit(c.name), c.titled) << c.name;
}

}  // namespace
