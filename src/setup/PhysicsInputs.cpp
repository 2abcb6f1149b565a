/*
 * Reads the physics options from text, writes them back as text and decides whether a set of them
 * may run. Setting an option checks only that its text is a known word or a number; ranges and
 * combinations wait for PhysicsFault, so options can be set in any order. PhysicsFault looks at
 * rheology and scheme first, then at each value's range, then at options the chosen basal law
 * would leave without effect, and returns the first fault it meets. RemouldFault makes the one
 * comparison that needs the case's own yield strength.
 */
#include "setup/PhysicsInputs.h"

#include <cmath>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

// The value is a plain int so that one pair of templates serves both enums; SetPhysics casts it
// back.
struct Word {
  const char* key;
  int value;
};
// A law missing from this table cannot be chosen by text, and the refusal message lists only what
// stands here.
const Word kBasalWords[] = {{BasalKey(BasalLaw::Rheology), static_cast<int>(BasalLaw::Rheology)},
                            {BasalKey(BasalLaw::Coulomb), static_cast<int>(BasalLaw::Coulomb)},
                            {BasalKey(BasalLaw::Voellmy), static_cast<int>(BasalLaw::Voellmy)}};
const Word kSlopeWords[] = {{SlopeKey(SlopeForm::Small), static_cast<int>(SlopeForm::Small)},
                            {SlopeKey(SlopeForm::Exact), static_cast<int>(SlopeForm::Exact)}};

// The match is exact: case and blanks count.
template <std::size_t N>
std::optional<int> WordValue(const Word (&words)[N], std::string_view text) {
  for (const Word& w : words) {
    if (text == w.key) return w.value;
  }
  return std::nullopt;
}

template <std::size_t N>
std::string WordList(const Word (&words)[N]) {
  std::string s;
  for (std::size_t k = 0; k < N; ++k) {
    // With three words the separators are nothing, a comma and " or "; with two, nothing and " or
    // ".
    s += k == 0 ? "" : (k + 1 == N ? " or " : ", ");
    s += words[k].key;
  }
  return s;
}

std::string Names() {
  std::string s;
  for (const char* n : kPhysicsNames) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

}  // namespace

bool IsPhysicsName(std::string_view name) {
  for (const char* n : kPhysicsNames) {
    if (name == n) return true;
  }
  return false;
}

// The options object is a scratch one: only whether PhysicsNumber finds a field for the name
// matters, not its value.
bool IsNumericPhysics(std::string_view name) {
  PhysicsOptions p;
  return PhysicsNumber(p, name) != nullptr;
}

// On failure p is left unchanged, since each assignment comes after its text has been accepted.
std::string SetPhysics(PhysicsOptions& p, std::string_view name, std::string_view text) {
  const std::string named = std::string(name) + ": ";
  if (name == "basal") {
    const std::optional<int> v = WordValue(kBasalWords, text);
    if (!v)
      return named + "the basal law is " + WordList(kBasalWords) + ", not '" + std::string(text) +
             "'";
    p.basal = static_cast<BasalLaw>(*v);
    return {};
  }
  if (name == "slope") {
    const std::optional<int> v = WordValue(kSlopeWords, text);
    if (!v)
      return named + "the slope is " + WordList(kSlopeWords) + ", not '" + std::string(text) + "'";
    p.slope = static_cast<SlopeForm>(*v);
    return {};
  }
  double* number = PhysicsNumber(p, name);
  if (!number) return "'" + std::string(name) + "' is not a physics option; these are: " + Names();
  const std::optional<double> x = ParseNumber(text);
  if (!x) return named + "'" + std::string(text) + "' is not a number";
  *number = *x;
  return {};
}

// Splits at the first equals sign, so a later one belongs to the value. Blanks around the sign are
// kept and become part of the name or value.
std::string SetPhysicsAssignment(PhysicsOptions& p, std::string_view assignment) {
  const std::size_t eq = assignment.find('=');
  if (eq == std::string_view::npos)
    return "'" + std::string(assignment) + "': expected NAME=VALUE, e.g. basal=coulomb";
  return SetPhysics(p, assignment.substr(0, eq), assignment.substr(eq + 1));
}

std::string PhysicsText(const PhysicsOptions& p, std::string_view name) {
  if (const char* word = PhysicsWord(p, name)) return word;
  // PhysicsNumber hands out a pointer for writing, so a const p is copied first. A name neither
  // lookup knows gives an empty text.
  PhysicsOptions copy = p;
  const double* number = PhysicsNumber(copy, name);
  return number ? ShortestText(*number) : std::string();
}

std::optional<PhysicsRefusal> PhysicsFault(const PhysicsOptions& p, Rheology rheology,
                                           SchemeVariant scheme) {
  if (!p.Any()) return std::nullopt;
  const auto refuse = [](const char* name, const std::string& why) {
    return PhysicsRefusal{name, std::string(name) + ": " + why};
  };
  const PhysicsOptions off;
  // The first option in kPhysicsNames order whose text differs from its default takes the blame
  // when the rheology or scheme is wrong. Comparing texts treats words and numbers alike.
  const char* first = "";
  for (const char* n : kPhysicsNames) {
    if (PhysicsText(p, n) != PhysicsText(off, n)) {
      first = n;
      break;
    }
  }
  if (rheology != Rheology::HerschelBulkley)
    return refuse(first, std::string("an option of the implicit Herschel-Bulkley scheme; this "
                                     "case's rheology is ") +
                             RheologyOf(rheology).key);
  if (scheme != SchemeVariant::Implicit)
    return refuse(first, "an option of the implicit scheme; this run's scheme is classic");
  const bool law = p.basal != BasalLaw::Rheology;
  const std::string basal = PhysicsText(p, "basal");
  // The range is written as a negated "inside" test because NaN fails every comparison and is
  // therefore refused; the tests below do the same. Zero means unset: it passes with the
  // rheology's own basal law but is refused with coulomb or voellmy, while 95 is refused with any
  // law.
  if (!(p.frictionDeg > 0 && p.frictionDeg < 90) && (law || p.frictionDeg != 0))
    return refuse("friction_deg", "a friction angle is above 0 and below 90 degrees, not " +
                                      ShortestText(p.frictionDeg));
  if (!(p.porePressureRatio >= 0 && p.porePressureRatio < 1))
    return refuse("pore_pressure_ratio", "the pore-pressure ratio is at least 0 and below 1, not " +
                                             ShortestText(p.porePressureRatio));
  // Zero passes here as unset; the next test refuses it when the basal law is voellmy.
  if (!(p.voellmyXi >= 0 && std::isfinite(p.voellmyXi)))
    return refuse("voellmy_xi", "Voellmy's coefficient is a finite number above zero, not " +
                                    ShortestText(p.voellmyXi));
  if (p.basal == BasalLaw::Voellmy && !(p.voellmyXi > 0))
    return refuse("voellmy_xi", "the voellmy basal law needs its coefficient, above zero (m/s^2)");
  if (!(p.dragSurface >= 0 && std::isfinite(p.dragSurface)))
    return refuse("drag_surface", "a drag coefficient is a finite number, at least 0, not " +
                                      ShortestText(p.dragSurface));
  if (!(p.dragFront >= 0 && std::isfinite(p.dragFront)))
    return refuse("drag_front", "a drag coefficient is a finite number, at least 0, not " +
                                    ShortestText(p.dragFront));
  if (!(p.addedMass >= 0 && std::isfinite(p.addedMass)))
    return refuse("added_mass", "an added-mass coefficient is a finite number, at least 0, not " +
                                    ShortestText(p.addedMass));
  if (!(p.remouldStrain >= 0 && std::isfinite(p.remouldStrain)))
    return refuse("remould_strain",
                  "the strain scale of remoulding is a finite number above zero, not " +
                      ShortestText(p.remouldStrain));
  if (!(p.tauYRemoulded >= 0 && std::isfinite(p.tauYRemoulded)))
    return refuse("tau_y_remoulded",
                  "the remoulded yield strength is a finite number, at least 0 (Pa), not " +
                      ShortestText(p.tauYRemoulded));
  // Must follow the range tests, so that a bad strain scale is reported as such and not as a
  // missing one.
  if (p.tauYRemoulded != 0 && !p.Remoulds())
    return refuse("remould_strain", "remoulding needs its strain scale, above zero");
  // A value that would change nothing is refused rather than ignored.
  if (!law && p.frictionDeg != 0)
    return refuse("friction_deg", "of the coulomb and voellmy basal laws; basal is " + basal);
  if (!law && p.porePressureRatio != 0)
    return refuse("pore_pressure_ratio",
                  "of the coulomb and voellmy basal laws; basal is " + basal);
  if (p.basal != BasalLaw::Voellmy && p.voellmyXi != 0)
    return refuse("voellmy_xi", "of the voellmy basal law; basal is " + basal);
  // The other basal laws replace the yield strength that remoulding would soften, so the two
  // cannot be combined.
  if (law && p.Remoulds())
    return refuse("remould_strain", "softens the rheology's yield strength, which the " + basal +
                                        " basal law stands in for");
  return std::nullopt;
}

// Equal strengths pass: with TauY 50, a remoulded 50 is accepted and 60 refused. The remoulded
// value's own range is left to PhysicsFault.
std::optional<PhysicsRefusal> RemouldFault(const PhysicsOptions& p, double tauY) {
  if (!p.Remoulds() || p.tauYRemoulded <= tauY) return std::nullopt;
  return PhysicsRefusal{
      "tau_y_remoulded",
      "tau_y_remoulded: the remoulded yield strength is at most the intact one, TauY " +
          ShortestText(tauY) + " Pa, not " + ShortestText(p.tauYRemoulded)};
}

}  // namespace dorv
