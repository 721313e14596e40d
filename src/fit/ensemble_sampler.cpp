/*
 * Draws samples from exp(-f/2) with a group of walkers that propose moves along the lines joining
 * them. The walkers are first scattered about the start point, then stepped and recorded until the
 * burn-in is long enough for the measured autocorrelation time, and the steps before the kept ones
 * are cut off. Points are collected into batches before f is called, and each walker's position is
 * held together with its value of f. Random numbers depend on their keys alone, not on a running
 * generator state.
 */
#include "fit/ensemble_sampler.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fit/chain_statistics.h"

namespace kestor {

// The limits themselves count as outside. Coordinates beyond the end of `limited` are free, but
// must still be finite.
bool SamplerBounds::inside(const std::vector<double>& x) const {
  for (std::size_t j = 0; j < x.size(); ++j) {
    if (!std::isfinite(x[j])) return false;
    if (j < limited.size() && limited[j] && !(x[j] > lower[j] && x[j] < upper[j])) return false;
  }
  return true;
}

// Three coordinates give 16 walkers, five give 20.
int ensembleWalkers(int dimension) {
  const int walkers = std::max(16, 4 * dimension);
  return walkers + walkers % 2;
}

namespace {

// Scrambles 64 bits with wrapping unsigned arithmetic. Each operation can be undone, so different
// inputs give different outputs.
std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Steps of the start draws are counted down from here, apart from the sampling's steps.
constexpr std::uint64_t kStartKey = 0xffffffff00000000ULL;

// A standard normal number by Box and Muller from two uniform slots.
double counterNormal(std::uint64_t seed, std::uint64_t step, std::uint64_t walker, std::uint64_t slot) {
  // Each normal number uses its own pair of slots, 2 * slot and 2 * slot + 1, so coordinates share
  // no uniform number. u is at least 2^-54, which keeps the logarithm finite.
  const double u = counterUniform(seed, step, walker, 2 * slot);
  const double v = counterUniform(seed, step, walker, 2 * slot + 1);
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * M_PI * v);
}

// A lower-triangular L with L L^T = covariance; the diagonal's square roots where it is not
// positive-definite, and a hundredth of the value (or 1e-6) where a variance is not positive.
Eigen::MatrixXd startSpread(const std::vector<double>& start, const std::vector<double>& covariance) {
  const int d = static_cast<int>(start.size());
  Eigen::MatrixXd c(d, d);
  for (int i = 0; i < d; ++i) {
    for (int j = 0; j < d; ++j) {
      const std::size_t k = static_cast<std::size_t>(i) * d + j;
      // Missing entries count as 0, so an empty covariance fails the factorisation and leads to
      // the fallback spread.
      c(i, j) = k < covariance.size() ? covariance[k] : 0.0;
    }
  }
  Eigen::LLT<Eigen::MatrixXd> llt(c);
  if (llt.info() == Eigen::Success && llt.matrixL().toDenseMatrix().allFinite()) return llt.matrixL();
  Eigen::MatrixXd l = Eigen::MatrixXd::Zero(d, d);
  for (int i = 0; i < d; ++i) {
    // A start value of 5 gives a spread of 0.05, and a start value of 0 gives 1e-6, so the walkers
    // do not all begin on one point.
    const double fallback = std::max(1e-2 * std::abs(start[static_cast<std::size_t>(i)]), 1e-6);
    l(i, i) = c(i, i) > 0.0 && std::isfinite(c(i, i)) ? std::sqrt(c(i, i)) : fallback;
  }
  return l;
}

// Holds the walkers' current positions x_ and objective values fx_, which must change together,
// because step() compares a proposal with the stored value instead of calling f again. start() has
// to run before the first step().
class Ensemble {
 public:
  Ensemble(const BatchObjective& f, const SamplerBounds& bounds, const SamplerSettings& settings, int dimension)
      : f_(f), bounds_(bounds), settings_(settings), d_(dimension), w_(settings.walkers),
        x_(static_cast<std::size_t>(w_), std::vector<double>(static_cast<std::size_t>(d_))),
        fx_(static_cast<std::size_t>(w_), 0.0) {}

  void start(const std::vector<double>& centre, const std::vector<double>& covariance) {
    const Eigen::MatrixXd l = startSpread(centre, covariance);
    std::vector<int> pending(static_cast<std::size_t>(w_));
    for (int w = 0; w < w_; ++w) pending[static_cast<std::size_t>(w)] = w;
    // Draws outside the bounds, or where f is not finite, are drawn again nearer the centre.
    for (int attempt = 0; attempt < 60 && !pending.empty(); ++attempt) {
      // The spread shrinks by a fifth per attempt: about 0.107 of its size at attempt 10 and 2e-6
      // at the last.
      const double scale = std::pow(0.8, attempt);
      std::vector<std::vector<double>> batch;
      std::vector<int> drawn;
      for (int w : pending) {
        Eigen::VectorXd z(d_);
        // The attempt is part of the key; without it a retry would repeat the same draw, merely
        // scaled.
        for (int j = 0; j < d_; ++j) z[j] = counterNormal(settings_.seed, kStartKey - attempt, w, j);
        const Eigen::VectorXd dx = scale * (l * z);
        std::vector<double> x(centre);
        for (int j = 0; j < d_; ++j) x[static_cast<std::size_t>(j)] += dx[j];
        x_[static_cast<std::size_t>(w)] = x;
        if (bounds_.inside(x)) {
          batch.push_back(x);
          drawn.push_back(w);
        }
      }
      const std::vector<double> values = evaluate(batch);
      std::vector<int> still;
      std::size_t next = 0;
      for (int w : pending) {
        // `drawn` is a subsequence of `pending` in the same order, so one running index matches
        // values to walkers. Those left out were outside the bounds.
        if (next < drawn.size() && drawn[next] == w) {
          const double v = values[next++];
          if (std::isfinite(v)) {
            fx_[static_cast<std::size_t>(w)] = v;
            continue;
          }
        }
        still.push_back(w);
      }
      pending = still;
    }
    if (!pending.empty()) {
      // Walkers still without a valid draw are put on the centre itself, with a single call of f
      // for the lot.
      const double f0 = evaluate({centre}).front();
      for (int w : pending) {
        x_[static_cast<std::size_t>(w)] = centre;
        fx_[static_cast<std::size_t>(w)] = f0;
      }
    }
  }

  // One step: both halves in turn. Returns the proposals accepted.
  int step(std::uint64_t t) {
    int accepted = 0;
    const int half = w_ / 2;
    for (int h = 0; h < 2; ++h) {
      const int first = h * half, others = (1 - h) * half;
      std::vector<std::vector<double>> batch;
      std::vector<int> proposer;
      std::vector<double> logZ;
      std::vector<std::vector<double>> proposals(static_cast<std::size_t>(half));
      for (int i = 0; i < half; ++i) {
        const int w = first + i;
        const double a = settings_.stretch;
        const double u = counterUniform(settings_.seed, t, w, 0);
        // Maps u to a stretch between 1/a and a, with small values favoured. For a = 2, u = 0
        // gives 0.5, u = 0.5 gives 1.125 and u = 1 gives 2.
        const double z = std::pow((a - 1.0) * u + 1.0, 2) / a;
        // The minimum keeps the index inside the half should the product round up to `half`.
        const int partner = others + std::min(half - 1, static_cast<int>(counterUniform(settings_.seed, t, w, 1) * half));
        const std::vector<double>& xw = x_[static_cast<std::size_t>(w)];
        const std::vector<double>& xk = x_[static_cast<std::size_t>(partner)];
        std::vector<double> y(static_cast<std::size_t>(d_));
        for (int j = 0; j < d_; ++j) {
          const auto k = static_cast<std::size_t>(j);
          // z = 1 would leave the walker where it is; a smaller z moves it towards the partner, a
          // larger one away from it.
          y[k] = xk[k] + z * (xw[k] - xk[k]);
        }
        // Outside the limits the density is 0: rejected without a call.
        if (!bounds_.inside(y)) continue;
        batch.push_back(std::move(y));
        proposer.push_back(w);
        logZ.push_back(std::log(z));
      }
      const std::vector<double> values = evaluate(batch);
      for (std::size_t p = 0; p < batch.size(); ++p) {
        const int w = proposer[p];
        const double fy = values[p];
        if (!std::isfinite(fy)) continue;
        // The factor z^(d - 1) corrects for the stretch's change of volume; leaving it out would
        // sample the wrong density. With d = 3, z = 1.5 and f higher by 2, the logarithm is 0.81 -
        // 1 = -0.19, an acceptance chance of about 0.83.
        const double logRatio = (d_ - 1) * logZ[p] - 0.5 * (fy - fx_[static_cast<std::size_t>(w)]);
        // Slot 2 keeps this number independent of slots 0 and 1, used for the stretch and the
        // partner.
        if (std::log(counterUniform(settings_.seed, t, w, 2)) < logRatio) {
          x_[static_cast<std::size_t>(w)] = std::move(batch[p]);
          fx_[static_cast<std::size_t>(w)] = fy;
          ++accepted;
        }
      }
    }
    return accepted;
  }

  // Called after each step, moved or not: a walker that rejected its proposal is recorded again at
  // its old place, and these repeats carry weight in the sample.
  void record(std::vector<double>& points, std::vector<double>& objective) const {
    for (int w = 0; w < w_; ++w) {
      points.insert(points.end(), x_[static_cast<std::size_t>(w)].begin(), x_[static_cast<std::size_t>(w)].end());
      objective.push_back(fx_[static_cast<std::size_t>(w)]);
    }
  }

  long evaluations() const { return evaluations_; }

 private:
  std::vector<double> evaluate(const std::vector<std::vector<double>>& batch) {
    if (batch.empty()) return {};
    evaluations_ += static_cast<long>(batch.size());
    std::vector<double> values = f_(batch);
    // A short answer is padded with +infinity, which start() and step() treat as an invalid point.
    values.resize(batch.size(), std::numeric_limits<double>::infinity());
    return values;
  }

  // These are references, so the objective, bounds and settings must outlive the ensemble.
  const BatchObjective& f_;
  const SamplerBounds& bounds_;
  const SamplerSettings& settings_;
  int d_, w_;
  std::vector<std::vector<double>> x_;
  std::vector<double> fx_;
  long evaluations_ = 0;
};

// The largest autocorrelation time over the coordinates of the steps recorded.
double largestTau(const std::vector<double>& points, int steps, int walkers, int dimension) {
  // The slowest coordinate decides the burn-in. The index follows the layout written by record():
  // step, then walker, then coordinate.
  double largest = 1.0;
  for (int j = 0; j < dimension; ++j) {
    const auto value = [&](int t, int w) {
      return points[(static_cast<std::size_t>(t) * walkers + w) * dimension + j];
    };
    largest = std::max(largest, integratedAutocorrelationTime(value, steps, walkers));
  }
  return largest;
}

}  // namespace

// The keys enter one after another with a mix between, so exchanging step and walker gives another
// number. The shift keeps 53 bits, the precision of a double, and the added half excludes 0.
double counterUniform(std::uint64_t seed, std::uint64_t step, std::uint64_t walker, std::uint64_t slot) {
  const std::uint64_t h = mix(mix(mix(mix(seed) ^ step) ^ walker) ^ slot);
  return (static_cast<double>(h >> 11) + 0.5) * 0x1p-53;
}

SamplerRun sampleEnsemble(const BatchObjective& f, const std::vector<double>& start,
                          const std::vector<double>& covariance, const SamplerBounds& bounds,
                          const SamplerSettings& given) {
  const int d = static_cast<int>(start.size());
  SamplerSettings settings = given;
  if (settings.walkers <= 0) settings.walkers = ensembleWalkers(d);
  // An odd count is raised by one, because step() moves two equal halves.
  settings.walkers += settings.walkers % 2;
  SamplerRun run;
  run.walkers = settings.walkers;
  run.dimension = d;
  run.samples = std::max(settings.samples, 1);
  Ensemble ensemble(f, bounds, settings, d);
  ensemble.start(start, covariance);

  // The burn-in spans burnInTaus autocorrelation times of the kept steps: the chain is run until
  // the steps before the last `samples` are that many, the time estimated on those last steps.
  std::vector<double> points, objective;
  std::vector<int> accepted;
  std::uint64_t t = 0;
  int target = settings.leastBurnIn + run.samples;
  const std::size_t perStep = static_cast<std::size_t>(run.walkers) * d;
  // With 1000 samples and a least burn-in of 100, the first pass runs 1100 steps. If tau is then
  // 60 and burnInTaus 5, 300 are wanted and the target becomes 1300, so 200 steps are added and
  // tau is measured again on the last 1000. The target grows on each further pass and is capped,
  // so the loop ends.
  while (true) {
    for (; static_cast<int>(t) < target; ++t) {
      accepted.push_back(ensemble.step(t));
      ensemble.record(points, objective);
    }
    const std::vector<double> last(points.end() - static_cast<std::ptrdiff_t>(perStep * run.samples), points.end());
    const double tau = largestTau(last, run.samples, run.walkers, d);
    const int wanted = std::max(settings.leastBurnIn, static_cast<int>(std::ceil(settings.burnInTaus * tau)));
    const int burnIn = target - run.samples;
    if (wanted <= burnIn) break;
    // The cap is reached while more burn-in is wanted: the run is kept, but flagged.
    if (burnIn >= settings.mostBurnIn) {
      run.burnInCut = true;
      break;
    }
    target = std::min(settings.mostBurnIn, wanted) + run.samples;
  }
  run.burnIn = target - run.samples;
  // Points, objective values and acceptance counts are cut at the same step, so they describe the
  // same kept part.
  run.points.assign(points.begin() + static_cast<std::ptrdiff_t>(perStep * run.burnIn), points.end());
  run.objective.assign(objective.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(run.walkers) * run.burnIn),
                       objective.end());
  long kept = 0;
  for (std::size_t s = static_cast<std::size_t>(run.burnIn); s < accepted.size(); ++s) kept += accepted[s];
  // Each walker makes one proposal per step, so those rejected at the bounds count in the
  // denominator although they cost no evaluation.
  run.acceptance = static_cast<double>(kept) / (static_cast<double>(run.samples) * run.walkers);
  run.evaluations = ensemble.evaluations();
  return run;
}

}  // namespace kestor
