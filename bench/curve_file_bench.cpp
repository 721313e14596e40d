// A curve file's text (921 channels, five columns after the channel number) written with one
// fprintf per value, as before, and with the string formatter, in alternation within each
// iteration; the counter "ratio" is fprintf's time over the formatter's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "output/fixed_format.h"

namespace {

// Builds one table of pseudo-random values and writes it to /dev/null twice in every iteration:
// first value by value through fprintf, then as one string that is filled completely and handed
// over in a single fwrite. Each half ends with a flush inside its own timed span, so that buffered
// text is not charged to the other half. The two times are summed over the iterations and come out
// as counters, beside the time the benchmark library measures for the pair.
struct Table {
  std::vector<double> counts, fit;
  std::vector<std::vector<double>> components;
};

Table makeTable() {
  Table table;
  // The fixed seed gives the engine the same sequence in every run.
  std::mt19937_64 engine(3);
  std::uniform_real_distribution<double> value(0.0, 60000.0);
  for (int j = 0; j < 921; ++j) {
    table.counts.push_back(std::round(value(engine)));
    table.fit.push_back(value(engine));
  }
  // Copies of the fit column, so the index that runs over fit is valid in every component too.
  table.components.assign(4, table.fit);
  return table;
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CurveFile(benchmark::State& state) {
  const Table table = makeTable();
  std::FILE* sink = std::fopen("/dev/null", "w");
  double printfTime = 0.0, formatterTime = 0.0;
  for (auto _ : state) {
    double start = seconds();
    for (std::size_t j = 0; j < table.fit.size(); ++j) {
      std::fprintf(sink, "%6d %10.0lf %14.3lf", static_cast<int>(j), table.counts[j], table.fit[j]);
      for (const auto& curve : table.components) std::fprintf(sink, "%14.3lf", curve[j]);
      std::fprintf(sink, "\n");
    }
    std::fflush(sink);
    printfTime += seconds() - start;
    start = seconds();
    // A new string in every iteration, so the growth of its buffer counts as part of the
    // formatter's time.
    std::string text;
    for (std::size_t j = 0; j < table.fit.size(); ++j) {
      // The widths 6, 10 and 14, the decimals 0 and 3 and the single spaces mirror the fprintf
      // formats above; a change to one layout has to be made in the other, or the ratio compares
      // different texts.
      kestor::appendInteger(text, static_cast<long>(j), 6);
      text += ' ';
      kestor::appendFixed(text, table.counts[j], 10, 0);
      text += ' ';
      kestor::appendFixed(text, table.fit[j], 14, 3);
      for (const auto& curve : table.components) kestor::appendFixed(text, curve[j], 14, 3);
      text += '\n';
    }
    std::fwrite(text.data(), 1, text.size(), sink);
    std::fflush(sink);
    formatterTime += seconds() - start;
  }
  std::fclose(sink);
  state.counters["printf_us"] = 1e6 * printfTime / static_cast<double>(state.iterations());
  state.counters["formatter_us"] = 1e6 * formatterTime / static_cast<double>(state.iterations());
  // Above 1 the formatter is faster: 300 us against 100 us gives 3.
  state.counters["ratio"] = printfTime / formatterTime;
}
BENCHMARK(CurveFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
