#include "input/command_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>

#include "minuit/command_names.h"

namespace kestor {
namespace {

// Words executed by the program itself, never abbreviated; one line per word.
const char* const kOwnWords[] = {
    "POISSON",
    "PEARSON",
    "INTEGRATE",
    "CENTRE",
    "MULTISTART",
    "MCMC",
};

// The minimiser tells its commands apart by their first three letters.
constexpr std::size_t kShortest = 3;

std::string upperCase(const std::string& word) {
  std::string upper;
  for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A misspelling is taken for a name this many edits away at most.
int editsAllowed(const std::string& word) { return word.size() <= 4 ? 1 : 2; }

// The distance of a word to a command: to its name or to any beginning of it that would be accepted,
// so that a mistyped abbreviation ("MGR") finds its command as well as a mistyped name does.
int distanceToCommand(const std::string& word, const std::string& name) {
  int best = editDistance(word, name);
  for (std::size_t length = kShortest; length < name.size(); ++length) {
    best = std::min(best, editDistance(word, name.substr(0, length)));
  }
  return best;
}

void addOnce(std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

}  // namespace

int editDistance(const std::string& a, const std::string& b) {
  // Lowrance and Wagner's algorithm: d(i, j) is the distance of a's first i characters to b's first j,
  // kept with a border row and column of "infinity" so that a transposition may reach back any way.
  const std::size_t n = a.size(), m = b.size();
  const int infinity = static_cast<int>(n + m);
  std::vector<std::vector<int>> d(n + 2, std::vector<int>(m + 2, 0));
  d[0][0] = infinity;
  for (std::size_t i = 0; i <= n; ++i) {
    d[i + 1][0] = infinity;
    d[i + 1][1] = static_cast<int>(i);
  }
  for (std::size_t j = 0; j <= m; ++j) {
    d[0][j + 1] = infinity;
    d[1][j + 1] = static_cast<int>(j);
  }
  std::array<std::size_t, UCHAR_MAX + 1> lastRow{};  // last row of a in which each character was seen
  for (std::size_t i = 1; i <= n; ++i) {
    std::size_t lastColumn = 0;  // last column of this row where the characters matched
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t k = lastRow[static_cast<unsigned char>(b[j - 1])];
      const std::size_t l = lastColumn;
      int cost = 1;
      if (a[i - 1] == b[j - 1]) {
        cost = 0;
        lastColumn = j;
      }
      d[i + 1][j + 1] = std::min({d[i][j] + cost, d[i + 1][j] + 1, d[i][j + 1] + 1,
                                  d[k][l] + static_cast<int>((i - k - 1) + 1 + (j - l - 1))});
    }
    lastRow[static_cast<unsigned char>(a[i - 1])] = i;
  }
  return d[n + 1][m + 1];
}

CommandWordJudgement judgeCommandWord(const std::string& word) {
  const std::string upper = upperCase(word);
  CommandWordJudgement judgement;
  for (const char* own : kOwnWords) {
    if (upper == own) {
      judgement.verdict = CommandWordVerdict::Accepted;
      judgement.command = own;
      return judgement;
    }
  }
  const std::vector<std::string>& names = minuit::commandNames();
  std::vector<std::string> begun;
  if (!upper.empty()) {
    for (const std::string& name : names) {
      if (name.starts_with(upper)) addOnce(begun, name);
    }
  }
  if (begun.size() == 1 && upper.size() >= kShortest) {
    judgement.verdict = CommandWordVerdict::Accepted;
    judgement.command = begun.front();
    return judgement;
  }
  if (!begun.empty()) {
    judgement.verdict = begun.size() > 1 ? CommandWordVerdict::Ambiguous : CommandWordVerdict::TooShort;
    judgement.candidates = begun;
    return judgement;
  }
  // Unknown: an own word it begins, else the names fewest edits away.
  judgement.verdict = CommandWordVerdict::Unknown;
  if (upper.empty()) return judgement;
  for (const char* own : kOwnWords) {
    if (std::string(own).starts_with(upper)) judgement.candidates.push_back(own);
  }
  if (!judgement.candidates.empty()) return judgement;
  int best = editsAllowed(upper);
  auto consider = [&](const std::string& name, int distance) {
    if (distance > best) return;
    if (distance < best) judgement.candidates.clear();
    best = distance;
    addOnce(judgement.candidates, name);
  };
  for (const std::string& name : names) consider(name, distanceToCommand(upper, name));
  for (const char* own : kOwnWords) consider(own, editDistance(upper, own));
  return judgement;
}

std::string refusalMessage(const std::string& word, const CommandWordJudgement& judgement) {
  std::string list;
  for (std::size_t i = 0; i < judgement.candidates.size(); ++i) {
    if (i > 0) list += i + 1 == judgement.candidates.size() ? " or " : ", ";
    list += judgement.candidates[i];
  }
  const std::string quoted = "'" + word + "'";
  switch (judgement.verdict) {
    case CommandWordVerdict::Accepted:
      return "";
    case CommandWordVerdict::Ambiguous:
      return "ambiguous command " + quoted + " (" + list + ")";
    case CommandWordVerdict::TooShort:
      return "command " + quoted + " is too short (did you mean " + list + "?)";
    case CommandWordVerdict::Unknown:
      break;
  }
  return "unknown command " + quoted + (list.empty() ? "" : " (did you mean " + list + "?)");
}

bool isMultistartWord(const std::string& word) {
  std::string upper;
  for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == multistartWord;
}

int multistartCount(const std::string& command) {
  const std::size_t space = command.find(' ');
  if (!isMultistartWord(command.substr(0, space))) return 0;
  return space == std::string::npos ? multistartDefaultStarts : std::atoi(command.c_str() + space + 1);
}

}  // namespace kestor

namespace kestor {

bool isMcmcWord(const std::string& word) {
  std::string upper;
  for (char c : word) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == mcmcWord;
}

std::optional<McmcRequest> mcmcRequest(const std::string& command) {
  const std::size_t space = command.find(' ');
  if (!isMcmcWord(command.substr(0, space))) return std::nullopt;
  McmcRequest request;
  if (space == std::string::npos) return request;
  char* end = nullptr;
  request.samples = static_cast<int>(std::strtol(command.c_str() + space + 1, &end, 10));
  if (end != nullptr && *end == ' ') request.seed = std::strtoull(end + 1, nullptr, 10);
  return request;
}

}  // namespace kestor
