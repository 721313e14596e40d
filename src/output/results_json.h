// kestor.json: everything of the fit summary with full precision, for scripts. The keys are an
// interface (documented in README.md): new keys may be added, none renamed or removed.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/fit_summary.h"

namespace kestor {

struct RunDescription {
  std::string version;
  std::string controlFile;
};

nlohmann::ordered_json memberJson(const MemberSummary& summary);
nlohmann::ordered_json runJson(const RunDescription& run, const std::vector<MemberSummary>& members);

// The text of runJson(run, members).dump() for a sequence's members so far, grown member by member:
// the file is written anew after every member, and each member's object is made once.
class RunJsonText {
 public:
  explicit RunJsonText(RunDescription run) : run_(std::move(run)) {}
  void add(const MemberSummary& member);
  std::string text() const;
  // The document in pieces that a file grows by: the first member's text makes the whole
  // document; each later member's replaces its closing (memberClosing) and ends it again. Neither
  // keeps the members.
  std::string firstMemberText(const MemberSummary& member) const;
  static std::string laterMemberText(const MemberSummary& member);
  static constexpr std::size_t memberClosing = 3;  // "]}" and the line end

 private:
  RunDescription run_;
  std::string objective_ = "pearson";
  std::string members_;  // the members' objects, joined by commas
};

}  // namespace kestor
