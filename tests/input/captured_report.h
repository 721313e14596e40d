// A ReportSink whose console, results and continuation streams are captured in memory.
#pragma once

#include <cstdio>
#include <string>

#include "state/report_sink.h"
#include "test_support.h"

namespace kestor::test {

class CapturedReport {
 public:
  // The sink is kept by reference and written to again on destruction, so it must outlive this
  // object.
  explicit CapturedReport(ReportSink& sink) : sink_(sink) {
    sink.console = console_.file();
    sink.results = results_.file();
    sink.continuation = continuation_.file();
  }
  // Sets fixed defaults, not the streams the sink had before. This runs before the captured
  // streams are destroyed, so the sink is not left pointing at them.
  ~CapturedReport() {
    sink_.console = stdout;
    sink_.results = nullptr;
    sink_.continuation = nullptr;
  }
  CapturedReport(const CapturedReport&) = delete;
  CapturedReport& operator=(const CapturedReport&) = delete;

  std::string console() const { return console_.text(); }
  std::string results() const { return results_.text(); }
  std::string continuation() const { return continuation_.text(); }

 private:
  ReportSink& sink_;
  CapturedStream console_;
  CapturedStream results_;
  CapturedStream continuation_;
};

}  // namespace kestor::test
