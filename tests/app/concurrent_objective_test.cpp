// The objective bound for threads: the serial values from any thread, and a running line that is
// written by the command's thread only, at once for the first call and after a command for the last.
#include "app/concurrent_objective.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "model/model_fixture.h"
#include "state/report_sink.h"

namespace kestor {
namespace {

// Two spectra, one lifetime; the last parameter is the lifetime.
struct BoundObjective : test::ModelFixture {
  BoundObjective() : ModelFixture(2) {
    read(std::string(test::backgroundAndT0) +
         "#RF\n3 1\n3 mu 0 0 -1 1 1\n4 w 0.25 0 0 1 1\n#inverse spectrum\n5 Iinv 0 0 -1 2 1\n"
         "#source\n0,0\n#sample\n0\n1,0\n6 tau1 0.4 0.01 0 1 1\n");
    clearOutput();
  }
  ChiSquareFcn objective() { return ChiSquareFcn(state, state.parameters, state, state.out); }
  std::vector<double> parameters(double tau) {
    std::vector<double> p(state.parameters.value.begin(), state.parameters.value.end());
    p.back() = tau;
    return p;
  }
  // The line the serial objective writes for this point, without its line end.
  std::string line(const std::vector<double>& p) {
    ChiSquareFcn fcn = objective();
    ChiSquareFcn::Scratch scratch = fcn.makeScratch();
    const double f = fcn.evaluate(p.data(), scratch);
    return formatText("%18.10lf  %18.10lf  chisq: %18.10lf", scratch.spectrumSum[0], scratch.spectrumSum[1], f);
  }
};

TEST(ConcurrentObjective, ShowsTheFirstCallAtOnceAndTheLastAfterTheCommand) {
  BoundObjective fx;
  ConcurrentObjective bound(fx.objective(), fx.state.out, std::chrono::hours(1));
  const std::vector<double> first = fx.parameters(0.40), second = fx.parameters(0.41), third = fx.parameters(0.42);
  double f = 0.0;
  bound.call(first.data(), f);
  EXPECT_EQ(fx.console.text(), fx.line(first) + "\r");
  // Calls within the interval leave the console alone.
  bound.call(second.data(), f);
  bound.call(third.data(), f);
  EXPECT_EQ(fx.console.text(), fx.line(first) + "\r");
  bound.showLatest();
  EXPECT_EQ(fx.console.text(), fx.line(first) + "\r" + fx.line(third) + "\n");
  // Shown already: nothing more.
  bound.showLatest();
  EXPECT_EQ(fx.console.text(), fx.line(first) + "\r" + fx.line(third) + "\n");
}

TEST(ConcurrentObjective, OnceTheIntervalIsOverTheNextCallIsShown) {
  BoundObjective fx;
  ConcurrentObjective bound(fx.objective(), fx.state.out, std::chrono::milliseconds(0));
  const std::vector<double> first = fx.parameters(0.40), second = fx.parameters(0.41);
  double f = 0.0;
  bound.call(first.data(), f);
  bound.call(second.data(), f);
  bound.showLatest();
  EXPECT_EQ(fx.console.text(), fx.line(first) + "\r" + fx.line(second) + "\r");
}

TEST(ConcurrentObjective, OtherThreadsGetTheSerialValuesAndWriteNothing) {
  BoundObjective fx;
  ConcurrentObjective bound(fx.objective(), fx.state.out);
  std::vector<double> values(8, 0.0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      const std::vector<double> p = fx.parameters(0.35 + 0.01 * i);
      for (int repeat = 0; repeat < 20; ++repeat) bound.call(p.data(), values[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(fx.console.text(), "");
  for (int i = 0; i < 8; ++i) {
    ChiSquareFcn fcn = fx.objective();
    ChiSquareFcn::Scratch scratch = fcn.makeScratch();
    const std::vector<double> p = fx.parameters(0.35 + 0.01 * i);
    EXPECT_EQ(values[i], fcn.evaluate(p.data(), scratch)) << i;
  }
  // The command's thread shows the latest value after the command.
  bound.showLatest();
  EXPECT_NE(fx.console.text().find("chisq: "), std::string::npos);
  EXPECT_TRUE(fx.console.text().ends_with("\n"));
}

}  // namespace
}  // namespace kestor
