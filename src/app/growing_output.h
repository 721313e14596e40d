// An output file that grows by every member of a sequence (results, continuation, kestor.json,
// kestor.csv, the sequence table): put in place whole the first time (temporary file and rename,
// as StagedOutput does), then each member's bytes are written at its end with one write. A write
// that fails is cut back, so the file on disk stays as the last complete member left it, and a
// member costs what it writes, not what the members before it wrote.
#pragma once

#include <cstddef>
#include <string>

namespace kestor {

class GrowingOutput {
 public:
  GrowingOutput(std::string name, std::string role);
  ~GrowingOutput();
  GrowingOutput(const GrowingOutput&) = delete;
  GrowingOutput& operator=(const GrowingOutput&) = delete;

  // Adds `bytes` in place of the file's last `replacedTail` bytes (a closing that `bytes` carries
  // again, as the brackets that end kestor.json). The first call writes the whole file. Returns an
  // error text ("cannot write <role> file '<name>': <reason>"), empty on success; after a failure
  // the file holds what it held before the call.
  std::string append(const std::string& bytes, std::size_t replacedTail = 0);

  // The file was put in place whole, holding `bytes`, with other files of its member: later calls
  // of append write at its end. Returns an error text as append does.
  std::string adopt(const std::string& bytes);

  const std::string& name() const { return name_; }
  bool placed() const { return descriptor_ >= 0; }

 private:
  std::string failure(const std::string& reason) const;
  std::string name_;
  std::string role_;
  int descriptor_ = -1;
  std::size_t size_ = 0;  // what the file holds
  std::string tail_;      // its last few bytes, to put back after a failed write
};

}  // namespace kestor
