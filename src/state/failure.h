// A condition that ends the run: the message goes to standard error behind the program's name
// (main writes it), the process exits with `exitStatus`.
#pragma once

#include <stdexcept>
#include <string>

namespace kestor {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, int exitStatus = 1)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

}  // namespace kestor
