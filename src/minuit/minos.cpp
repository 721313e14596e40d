// MINOS: asymmetric errors from the crossing of the profile F'(p) = F_min + UP on both sides of the minimum.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "minuit/minuit_core.h"

namespace kestor::minuit {

namespace {

// Finds, for each requested parameter, how far it can move up and down before the function,
// minimised again over the other parameters, has risen by UP. runMinos makes sure there is a
// minimum and a matrix, then searchAll runs the parameters in order or side by side on copies of
// the state. For one side, findCrossing alternates between predicting the crossing and asking
// Profile for the value there, and that value comes from an inner MIGRAD with the parameter fixed.
// Fit state, strategy and limits are changed during a search and put back afterwards. A lower
// minimum found on the way stops the round, and the whole round is repeated from there.
enum class Outcome { kFound, kAtLimit, kCallLimit, kNotFound, kNewMinimum };

// What one parameter's search changes and puts back: the current minimum (all but the origin of the state,
// which the search leaves as the last inner MIGRAD set it), the strategy and the command's limits.
struct SavedState {
  Minimum minimum;
  int strategy, maxcalls;
  double epsi;
};

SavedState save(const Core& c) { return {c.minimum, c.settings.strategy, c.counters.maxcalls, c.counters.epsi}; }

// The parameter must be free again before this is called, because the saved vectors have an entry
// for it. Storing the point last brings the external values in the table back in line with the
// restored x.
void restore(Core& c, const SavedState& s) {
  const std::string origin = c.minimum.cfrom;
  c.minimum = s.minimum;
  c.minimum.cfrom = origin;
  c.settings.strategy = s.strategy;
  c.counters.maxcalls = s.maxcalls;
  c.counters.epsi = s.epsi;
  c.storeInternal(c.minimum.x);
}

// The profile along one side: parameter `external` held at u + a*delta, the others minimised.
class Profile {
 public:
  // The profile counts its budget from its own construction, so each side of each parameter has
  // the full amount. The first known point, at a = 0, is an extrapolated guess that has not been
  // minimised.
  Profile(Core& c, int external, double u, double delta, const Eigen::VectorXd& start,
          const Eigen::VectorXd& shiftPerUnit, double fmin, int budget)
      : c_(c),
        external_(external),
        u_(u),
        delta_(delta),
        shift_(shiftPerUnit),
        fmin_(fmin),
        budget_(budget),
        firstCall_(c.counters.nfcn) {
    points_.push_back({0.0, start});
  }

  // Profile value, or nothing when the call budget is used up or a lower minimum turned up.
  std::optional<double> at(double a) {
    const int used = c_.counters.nfcn - firstCall_;
    if (used >= budget_) {
      callLimit = true;
      return std::nullopt;
    }
    // The other parameters start from the nearest point already tried, moved along the expected
    // linear shift, which leaves the inner MIGRAD little to do. The pointer is used up before
    // push_back below, which may move the vector's contents.
    const Known* nearest = &points_.front();
    for (const Known& k : points_)
      if (std::abs(k.a - a) < std::abs(nearest->a - a)) nearest = &k;
    Eigen::VectorXd start = nearest->others + shift_ * (a - nearest->a);
    c_.table.params[external_].value = u_ + a * delta_;
    c_.storeInternal(start);
    // The stored minimum value belongs to the previous point of the profile. It must be replaced
    // by the value here, because MIGRAD accepts only steps that go below it.
    c_.minimum.amin = c_.evaluator()(start);
    // What is left of the budget, but at least 1 in case the evaluation just made used the last
    // call.
    c_.counters.maxcalls = std::max(1, budget_ - (c_.counters.nfcn - firstCall_));
    c_.counters.callLimitHit = false;
    runMigrad(c_);
    if (c_.counters.callLimitHit) callLimit = true;
    const double f = c_.minimum.amin;
    points_.push_back({a, c_.minimum.x});
    // A drop below the old minimum counts only beyond 1% of UP, so that noise does not trigger it:
    // with UP = 1 and a minimum of 10, the value must be under 9.99. This is tested before the
    // call limit, so a lower minimum is reported even when the budget ran out on reaching it.
    if (f < fmin_ - 0.01 * c_.settings.up) {
      newMinimum = true;
      newMinimumValue = f;
      newMinimumOthers = c_.minimum.x;
      newMinimumParameter = c_.table.params[external_].value;
      return std::nullopt;
    }
    if (callLimit) return std::nullopt;
    return f;
  }

  bool callLimit = false;
  bool newMinimum = false;
  double newMinimumValue = 0.0;
  double newMinimumParameter = 0.0;
  Eigen::VectorXd newMinimumOthers;

 private:
  struct Known {
    double a;
    // Internal values of the remaining free parameters, in table order with the fixed one left
    // out.
    Eigen::VectorXd others;
  };
  Core& c_;
  int external_;
  double u_, delta_;
  Eigen::VectorXd shift_;
  double fmin_;
  int budget_;
  int firstCall_;
  std::vector<Known> points_;
};

struct Point {
  double a, f;
};

// Where the profile is expected to reach `aim`, from the points known so far.
double predictCrossing(const std::vector<Point>& pts, double aim, double fmin, double up, double aLimit) {
  // The bracket is the highest point under the aim and the lowest one at or over it. At least one
  // point must be known, since the last case below relies on having one.
  const Point* below = nullptr;
  const Point* above = nullptr;
  for (const Point& p : pts) {
    if (p.f < aim) {
      if (!below || p.f > below->f) below = &p;
    } else if (!above || p.f < above->f) {
      above = &p;
    }
  }
  if (below && above) {
    const double lo = std::min(below->a, above->a), hi = std::max(below->a, above->a);
    // A straight line between the two: for an aim of 1, the points (0, 0.8) and (0.2, 1.2) give
    // 0.1.
    double estimate = below->a + (aim - below->f) * (above->a - below->a) / (above->f - below->f);
    // Refine with a parabola through the bracket and the next point nearest to the aim.
    const Point* third = nullptr;
    for (const Point& p : pts) {
      // Points that share an abscissa with the bracket are left out, as they would make a divided
      // difference below divide by zero.
      if (&p == below || &p == above || p.a == below->a || p.a == above->a) continue;
      if (!third || std::abs(p.f - aim) < std::abs(third->f - aim)) third = &p;
    }
    if (third) {
      const double x0 = below->a, x1 = above->a, x2 = third->a;
      const double d01 = (below->f - above->f) / (x0 - x1);
      const double d12 = (above->f - third->f) / (x1 - x2);
      const double c2 = (d01 - d12) / (x0 - x2);
      const double c1 = d01 - c2 * (x0 + x1);
      // The coefficients describe F - aim as c0 + c1 * a + c2 * a * a, so its roots are the
      // crossings.
      const double c0 = below->f - c1 * x0 - c2 * x0 * x0 - aim;
      if (c2 != 0.0) {
        const double disc = c1 * c1 - 4.0 * c2 * c0;
        if (disc >= 0.0) {
          const double s = std::sqrt(disc);
          for (double root : {(-c1 + s) / (2.0 * c2), (-c1 - s) / (2.0 * c2)}) {
            // A root is taken only strictly inside the bracket and where the parabola rises with
            // a, which is the outward crossing. Otherwise the straight-line estimate stands.
            if (root > lo && root < hi && 2.0 * c2 * root + c1 > 0.0) {
              estimate = root;
              break;
            }
          }
        }
      }
    }
    return std::clamp(estimate, lo, hi);
  }
  if (below) {
    // Everything still below the aim: a parabola with its minimum at the old minimum (a = -1).
    const Point* top = below;
    const double rise = top->f - fmin;
    // The rise grows with the square of the distance 1 + a from the minimum: a rise of 0.64 * UP
    // at a = 0 predicts -1 + 1 / 0.8 = 0.25. When the rise is 1% of UP or less, the square root
    // would jump too far, so the estimate moves on by one unit instead.
    double estimate = rise > 0.01 * up ? -1.0 + (1.0 + top->a) * std::sqrt(up / rise) : top->a + 1.0;
    return std::min(estimate, aLimit);
  }
  const Point* low = above;
  const double rise = low->f - fmin;
  // Every known point is at or over the aim, so rise is at least UP and the estimate moves inward
  // but stays above -1, the old minimum. A rise of 4 * UP at a = 0 gives -0.5.
  return -1.0 + (1.0 + low->a) * std::sqrt(up / rise);
}

// Works in units where a = -1 is the minimum and a = 0 the first trial point. The result is
// written only for kFound.
Outcome findCrossing(Profile& profile, double aim, double fmin, double up, double aLimit, double& result) {
  const double tlf = 0.01 * up;
  const double tla = 0.01;
  std::vector<Point> pts;
  auto value = [&](double a) -> bool {
    std::optional<double> f = profile.at(a);
    if (!f) return false;
    pts.push_back({a, *f});
    return true;
  };
  auto stopped = [&] { return profile.newMinimum ? Outcome::kNewMinimum : Outcome::kCallLimit; };
  if (!value(0.0)) return stopped();
  // There is no room to move outward and the aim has not been passed, so the error runs into the
  // limit.
  if (aLimit < tla && pts[0].f <= aim) return Outcome::kAtLimit;
  for (int iteration = 0; iteration < 15; ++iteration) {
    // This reference is valid until value() appends to the vector at the end of the pass, so it is
    // not used after that.
    const Point& last = pts.back();
    double next = predictCrossing(pts, aim, fmin, up, aLimit);
    const double moveTolerance = tla * std::max(1.0, std::abs(last.a));
    // Both the height and the predicted move must be within tolerance: on a flat profile the value
    // can be close to the aim while the crossing is still far off. The result is the last
    // prediction, which is not evaluated itself.
    if (std::abs(last.f - aim) < tlf && std::abs(next - last.a) < moveTolerance) {
      result = next;
      return Outcome::kFound;
    }
    bool allBelow = true;
    for (const Point& p : pts) allBelow = allBelow && p.f < aim;
    if (allBelow && last.a >= aLimit - 1e-12 && next >= aLimit - 1e-12) return Outcome::kAtLimit;
    // Still below the aim: step on by at least the tolerance so that progress is made.
    if (allBelow) next = std::min(std::max(next, last.a + tla), aLimit);
    if (!value(next)) return stopped();
  }
  return Outcome::kNotFound;
}

struct SideResult {
  Outcome outcome;
  double error;
};

// Both MINOS errors of one free parameter; leaves the fit state as it found it, unless a new minimum shows.
bool minosOfParameter(Core& c, int external, int budget, int& good, int& bad) {
  // The index is valid only until the parameter is fixed. The shifts and the other parameters'
  // values are therefore also collected before that, while the vectors still have all n entries.
  const int i = c.table.internalOf(external);
  Parameter& p = c.table.params[external];
  const SavedState saved = save(c);
  const double u0 = p.value;
  const double w = c.minimum.werr[i];
  const bool bounded = p.kind == kBounded;
  // A parameter without limits is given artificial ones, 100 parabolic errors away on either side.
  const double lowest = bounded ? p.lower : u0 - 100.0 * w;
  const double highest = bounded ? p.upper : u0 + 100.0 * w;
  const int n = c.table.n();
  Eigen::VectorXd shift(n - 1);
  const double vii = c.minimum.V(i, i);
  for (int j = 0, r = 0; j < n; ++j) {
    if (j == i) continue;
    // How far another parameter follows when this one moves by its parabolic error sqrt(UP * Vii),
    // namely Vji / Vii times that move. With UP = 1, Vii = 4 and Vji = 2 the move is 2 and the
    // shift is 1. The index r runs over the vector without entry i.
    shift[r++] = vii > 0.0 ? c.minimum.V(j, i) * std::sqrt(c.settings.up / vii) : 0.0;
  }
  Eigen::VectorXd others(n - 1);
  for (int j = 0, r = 0; j < n; ++j)
    if (j != i) others[r++] = c.minimum.x[j];

  c.fixParameter(external);
  const Eigen::MatrixXd conditional = c.minimum.V;
  // With status 0 the inner MIGRAD would discard this matrix and build a diagonal one.
  const int conditionalStatus = std::max(c.minimum.covStatus, 1);
  c.insideMinos = true;
  // The inner minimisations start close to their result, so they run one strategy lower but with
  // half the tolerance. Both settings are undone by restore().
  c.settings.strategy = std::max(saved.strategy - 1, 0);
  c.counters.epsi = 0.5 * saved.epsi;
  const double aim = saved.minimum.amin + c.settings.up;

  bool newMinimum = false;
  double newValue = 0.0, newParameter = 0.0;
  Eigen::VectorXd newOthers;
  for (int side = 0; side < 2 && !newMinimum; ++side) {
    const double sign = side == 0 ? 1.0 : -1.0;
    const char* sideName = side == 0 ? "POSITIVE" : "NEGATIVE";
    double& stored = side == 0 ? p.minosPlus : p.minosMinus;
    stored = 0.0;
    // Without a usable parabolic error, NaN included, there is no scale for the search. The side
    // counts as bad and its error stays 0, meaning not calculated.
    if (!(w > 0.0)) {
      ++bad;
      continue;
    }
    const double u = std::clamp(u0 + sign * w, lowest, highest);
    const double delta = u - u0;
    if (c.settings.printLevel >= 2) {
      c.out.line(" DETERMINATION OF %s MINOS ERROR FOR PARAMETER %d %s", sideName, external + 1, p.name.c_str());
    }
    // Clamping has left no room to move, because the parameter already sits at its limit. That is
    // a valid answer and counts as good. The separate test for zero is needed when u0 and u are
    // both 0, where the quotient is NaN.
    if (std::abs(delta) / (std::abs(u0) + std::abs(u)) < c.settings.epsmac || delta == 0.0) {
      stored = kUndefined;
      ++good;
      if (c.settings.printLevel >= 1)
        c.out.line(" THE %s MINOS ERROR OF PARAMETER %d, %s EXCEEDS ITS LIMIT.", sideName, external + 1,
                   p.name.c_str());
      continue;
    }
    // The inner MIGRAD runs of the first side have altered the matrix, so each side begins again
    // from the one obtained on fixing.
    c.minimum.V = conditional;
    c.minimum.covStatus = conditionalStatus;
    c.minimum.dcovar = saved.minimum.dcovar;
    const double limit = delta > 0.0 ? highest : lowest;
    // Units of delta that fit between the first trial point and the limit: from u0 = 0 with u = 1
    // and an upper limit of 3 this is 2. It is 0 when u was clamped to the limit.
    const double aLimit = std::min(100.0, (limit - u) / delta);
    // The shift is meant for a move of +w, so it is scaled by delta / w. That turns its sign for
    // the negative side and shortens it when u was clamped.
    const Eigen::VectorXd start = others + shift * (delta / w);
    Profile profile(c, external, u, delta, start, shift * (delta / w), saved.minimum.amin, budget);
    double a = 0.0;
    const Outcome outcome = findCrossing(profile, aim, saved.minimum.amin, c.settings.up, aLimit, a);
    switch (outcome) {
      case Outcome::kFound:
        // The crossing lies at u + a * delta, measured here from u0: delta = 2 and a = 0.1 give
        // 2.2. The negative side has a negative delta and so a negative error.
        stored = delta * (1.0 + a);
        ++good;
        if (c.settings.printLevel >= 2)
          c.out.line(" THE %s MINOS ERROR OF PARAMETER %d, %s, IS %12.4e", sideName, external + 1, p.name.c_str(),
                     stored);
        break;
      case Outcome::kAtLimit:
        stored = kUndefined;
        ++good;
        if (c.settings.printLevel >= 1)
          c.out.line(" THE %s MINOS ERROR OF PARAMETER %d, %s EXCEEDS ITS LIMIT.", sideName, external + 1,
                     p.name.c_str());
        break;
      case Outcome::kCallLimit:
        ++bad;
        if (c.settings.printLevel >= 1)
          c.out.line(" THE %s MINOS ERROR %d REQUIRES MORE THAN %d FUNCTION CALLS.", sideName, external + 1, budget);
        break;
      case Outcome::kNotFound:
        ++bad;
        if (c.settings.printLevel >= 1)
          c.out.line(" %s MINOS ERROR NOT CALCULATED FOR PARAMETER %d", sideName, external + 1);
        break;
      case Outcome::kNewMinimum:
        newMinimum = true;
        newValue = profile.newMinimumValue;
        newParameter = profile.newMinimumParameter;
        newOthers = profile.newMinimumOthers;
        break;
    }
  }
  const double plus = p.minosPlus, minus = p.minosMinus;
  // The profile left the last trial value in the table. It is put back before the release, and
  // restore() comes after the release because its vectors again need the entry of this parameter.
  p.value = u0;
  c.insideMinos = true;  // keeps the release quiet
  c.releaseParameter(external);
  c.insideMinos = false;
  restore(c, saved);
  p.minosPlus = plus;
  p.minosMinus = minus;
  // The new point is put together from the others' internal values and this parameter's external
  // one, which has to be transformed. The caller minimises again from here.
  if (newMinimum) {
    Eigen::VectorXd full(n);
    for (int j = 0, r = 0; j < n; ++j) {
      if (j == i) {
        double value = newParameter;
        full[j] = c.toInternal(external, value, false);
      } else {
        full[j] = newOthers[r++];
      }
    }
    c.storeInternal(full);
    c.minimum.amin = newValue;
  }
  return newMinimum;
}

void printNewMinimumArrow(const Printout& out) {
  out.line(" NEW MINIMUM FOUND.  GO BACK TO MINIMIZATION STEP.");
  out.line(" =================================================");
  for (int k = 0; k < 3; ++k) out.line("%50sV", "");
  out.line("%46sVVVVVVVVV", "");
  out.line("%47sVVVVVVV", "");
  out.line("%48sVVVVV", "");
  out.line("%49sVVV", "");
  out.line("%50sV", "");
}

// One parameter's search run on a copy of the state, with its printout kept aside, so that the searches of
// several parameters can run side by side and be taken over one after another.
struct Search {
  std::unique_ptr<Core> state;
  std::string printout;
  int good = 0, bad = 0;
  bool newMinimum = false;
};

void runSearch(const Core& c, int external, int budget, Search& search) {
  search.state = std::make_unique<Core>(c);
  Core& copy = *search.state;
  // The copies call the caller's own function object by reference, so state held in it stays
  // shared. This means c must not change while searches run.
  copy.objective.fcn = [&c](int& npar, double* gin, double& f, double* u, int flag) {
    c.objective.fcn(npar, gin, f, u, flag);
  };
  // Only warnings raised by this search remain, so they can be appended later without duplicates.
  copy.out.bufferedWarnings.clear();
  char* text = nullptr;
  size_t size = 0;
  copy.out.stream = open_memstream(&text, &size);
  if (!copy.out.stream) throw std::bad_alloc();
  try {
    search.newMinimum = minosOfParameter(copy, external, budget, search.good, search.bad);
  } catch (...) {
    std::fclose(copy.out.stream);
    std::free(text);
    throw;
  }
  // The memory stream sets text and size reliably only once it is flushed or closed, so the text
  // is copied after this. The buffer is owned here and freed on both paths.
  std::fclose(copy.out.stream);
  search.printout.assign(text, size);
  std::free(text);
}

// Takes over a search that started at `callsAtStart` as if it had run on `c` itself: its printout, calls,
// warnings and resulting state, with the MINOS errors found earlier in this round kept.
void adoptSearch(Core& c, Search& search, int external, int callsAtStart, int& good, int& bad) {
  std::fwrite(search.printout.data(), 1, search.printout.size(), c.out.stream);
  Core& t = *search.state;
  // Calls of searches taken over before this one. If all began at 100 and ran to 160 and 130, the
  // first is adopted with shift 0, giving 160, and the second with shift 60, giving 190.
  const int shift = c.counters.nfcn - callsAtStart;
  std::vector<Parameter> earlier = std::move(c.table.params);
  std::vector<std::string> warnings = std::move(c.out.bufferedWarnings);
  warnings.insert(warnings.end(), t.out.bufferedWarnings.begin(), t.out.bufferedWarnings.end());
  if (warnings.size() > 10) warnings.erase(warnings.begin(), warnings.end() - 10);
  // Function and stream are kept back from the assignment: the copy's function calls
  // c.objective.fcn, so taking it over would make it call itself, and the copy's stream is already
  // closed.
  FcnType fcn = std::move(c.objective.fcn);
  std::FILE* stream = c.out.stream;
  c = std::move(t);
  c.objective.fcn = std::move(fcn);
  c.out.stream = stream;
  c.counters.nfcn += shift;
  c.counters.nfcnfr += shift;
  c.out.bufferedWarnings = std::move(warnings);
  for (int k = 0; k < static_cast<int>(earlier.size()); ++k) {
    if (k == external) continue;
    // The earlier record keeps its MINOS errors but takes the value from the search, which differs
    // when a new minimum was found.
    earlier[k].value = c.table.params[k].value;
    c.table.params[k] = std::move(earlier[k]);
  }
  good += search.good;
  bad += search.bad;
}

// The searches of one round; true if one found a new minimum (the later ones are then not taken over).
bool searchAll(Core& c, const std::vector<int>& list, int budget, long long superLimit, int& good, int& bad) {
  // Inner MIGRAD blocks print the total call count, which side-by-side searches cannot know in advance.
  const bool sideBySide = c.objective.parallel() && c.settings.printLevel <= 1 && list.size() > 1;
  if (!sideBySide) {
    for (int e : list) {
      if (c.counters.nfcn > superLimit) break;
      if (minosOfParameter(c, e, budget, good, bad)) return true;
    }
    return false;
  }
  const int callsAtStart = c.counters.nfcn;
  // Sized before the tasks start, so each one writes to its own element and nothing is moved
  // meanwhile.
  std::vector<Search> searches(list.size());
  c.objective.tasks.forEach(static_cast<int>(list.size()), [&](int k) { runSearch(c, list[k], budget, searches[k]); });
  // Taking over in list order gives the same order of printout and counting as running one after
  // another. Calls of searches that are not taken over are not counted.
  for (size_t k = 0; k < list.size(); ++k) {
    if (c.counters.nfcn > superLimit) break;
    adoptSearch(c, searches[k], list[k], callsAtStart, good, bad);
    if (searches[k].newMinimum) return true;
  }
  return false;
}

}  // namespace

int runMinos(Core& c, const std::vector<int>& requested) {
  const int startCalls = c.counters.nfcn;
  const int budget = c.counters.maxcalls;
  // Allows the budget for two sides of n + 1 parameters, over all rounds together: 3 free
  // parameters and a budget of 1000 give 8000 calls. The arithmetic is in long long because the
  // product can exceed an int.
  const long long superLimit = c.counters.nfcn + 2LL * (c.table.n() + 1) * budget;
  c.counters.epsi = 0.1 * c.settings.up;
  while (true) {
    if (c.table.n() == 0) {
      c.out.line(" THERE ARE NO MINOS ERRORS TO CALCULATE.");
      return 0;
    }
    if (c.minimum.minStatus < 1) {
      if (c.settings.printLevel >= 0)
        c.out.line(" FUNCTION MUST BE MINIMIZED BEFORE CALLING %s", c.minimum.cfrom.c_str());
      c.counters.maxcalls = budget;
      runMigrad(c);
    }
    if (c.minimum.covStatus < 3) {
      if (!runHesse(c)) c.out.warn("MINOS", "NO ERROR MATRIX.  WILL IMPROVISE.");
      c.computeErrors();
    }
    std::vector<int> list;
    if (requested.empty()) {
      list = c.table.freeExt;
    } else {
      for (int e : requested) {
        // The range is tested first because internalOf() looks the number up in the table. Numbers
        // are 0-based here and printed 1-based.
        if (e < 0 || e >= c.table.maxExternal || c.table.internalOf(e) < 0)
          c.out.line(" PARAMETER NUMBER %d NOT A VARIABLE. IGNORED.", e + 1);
        else
          list.push_back(e);
      }
    }
    if (list.empty()) {
      c.out.line(" THERE ARE NO MINOS ERRORS TO CALCULATE.");
      return 0;
    }
    c.minimum.cfrom = "MINOS   ";
    int good = 0, bad = 0;
    const bool newMinimum = searchAll(c, list, budget, superLimit, good, bad);
    // Set again because a search leaves the name of the last inner MIGRAD in place.
    c.minimum.cfrom = "MINOS   ";
    c.counters.nfcnfr = startCalls;
    if (newMinimum) {
      c.minimum.cstatu = "NEW MINIMU";
      c.counters.newMinimum = true;
      if (c.settings.printLevel >= 0) printState(c, kMinosTable);
      printNewMinimumArrow(c.out);
      c.lightReset();
      c.minimum.minStatus = 0;
      c.counters.maxcalls = budget;
      c.counters.epsi = 0.1 * c.settings.up;
      runMigrad(c);
      c.counters.epsi = 0.1 * c.settings.up;
      // Errors found so far refer to the old minimum, so the next round searches the full list
      // again, as long as the overall limit allows.
      if (c.counters.nfcn < superLimit) continue;
      c.out.line(" TOO MANY FUNCTION CALLS. MINOS GIVES UP");
      return 4;
    }
    // Failed sides show up in this text and not in the return value, which is 0 here as well.
    c.minimum.cstatu = bad == 0 ? "SUCCESSFUL" : (good == 0 ? "FAILURE   " : "PROBLEMS  ");
    if (c.settings.printLevel >= 0) printState(c, kMinosTable);
    if (c.settings.printLevel >= 2) printCorrelations(c.out, c.settings, c.table, c.minimum);
    return 0;
  }
}

}  // namespace kestor::minuit
