// A ReportSink whose console, results and continuation streams are captured in memory.
#pragma once

#include <stdio.h>

#include <cstdlib>
#include <string>

#include "state/report_sink.h"

namespace kestor::test {

class CapturedReport {
 public:
  explicit CapturedReport(ReportSink& sink) : sink_(sink) {
    for (Stream& s : streams_) s.file = open_memstream(&s.buffer, &s.size);
    sink.console = streams_[0].file;
    sink.results = streams_[1].file;
    sink.continuation = streams_[2].file;
  }
  ~CapturedReport() {
    sink_.console = stdout;
    sink_.results = nullptr;
    sink_.continuation = nullptr;
    for (Stream& s : streams_) {
      std::fclose(s.file);
      std::free(s.buffer);
    }
  }
  CapturedReport(const CapturedReport&) = delete;
  CapturedReport& operator=(const CapturedReport&) = delete;

  std::string console() { return text(0); }
  std::string results() { return text(1); }
  std::string continuation() { return text(2); }

 private:
  struct Stream {
    std::FILE* file = nullptr;
    char* buffer = nullptr;
    std::size_t size = 0;
  };
  std::string text(int i) {
    std::fflush(streams_[i].file);
    return std::string(streams_[i].buffer, streams_[i].size);
  }
  ReportSink& sink_;
  Stream streams_[3];
};

}  // namespace kestor::test
