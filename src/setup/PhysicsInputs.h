#pragma once
// The implicit scheme's physics options by the names every front end gives them (--set
// NAME=VALUE, dorv-sweep --vary, the Python Case's fields, run.json, sweep.toml), read from
// their texts, and the one check of their values.

#include <optional>
#include <string>
#include <string_view>

#include "numerics/PhysicsOptions.h"
#include "numerics/Rheology.h"

namespace dorv {

// The option is one of kPhysicsNames.
bool IsPhysicsName(std::string_view name);
// The option is a number (the others are words: basal, slope).
bool IsNumericPhysics(std::string_view name);

// Sets option `name` from its text: a number for a numeric option, a key for the others. Empty
// on success, else why not, the option named. Values are not judged here (PhysicsFault).
std::string SetPhysics(PhysicsOptions& p, std::string_view name, std::string_view text);
// The same from "NAME=VALUE".
std::string SetPhysicsAssignment(PhysicsOptions& p, std::string_view assignment);

// The option's value as its text: "coulomb", "exact", the shortest text of a number.
std::string PhysicsText(const PhysicsOptions& p, std::string_view name);

// Why these options cannot run with this rheology and scheme: the option first at fault and the
// reason; nothing when they may run (every option off always may).
struct PhysicsRefusal {
  std::string name;
  std::string message;  // begins with the name
};
std::optional<PhysicsRefusal> PhysicsFault(const PhysicsOptions& p, Rheology rheology,
                                           SchemeVariant scheme);
// Why remoulding cannot soften a yield strength of `tauY` Pa (the case's TauY) to the remoulded
// one; nothing when it can or the options do not remould. Apart from PhysicsFault because the
// intact strength is the case's, which a sweep may vary.
std::optional<PhysicsRefusal> RemouldFault(const PhysicsOptions& p, double tauY);

}  // namespace dorv
