// Judging the first word of a command line of a control file before anything runs: a word the minimiser
// would ignore, or run as a command other than the one meant, is refused with what it could have meant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestor {

enum class CommandWordVerdict {
  Accepted,
  Unknown,    // begins no command (a misspelling, or the beginning of one of the program's own words)
  Ambiguous,  // begins two commands or more
  TooShort,   // begins one command but has fewer letters than the minimiser decides by
};

struct CommandWordJudgement {
  CommandWordVerdict verdict = CommandWordVerdict::Unknown;
  std::string command;                  // accepted: the full name of the command the word names
  std::vector<std::string> candidates;  // refused: the commands it could have meant, in table order
  bool accepted() const { return verdict == CommandWordVerdict::Accepted; }
};

// A word (any case) is accepted when it is one of the program's own words, or the name of a minimiser
// command or a beginning of it of at least three letters that begins no other command's name.
CommandWordJudgement judgeCommandWord(const std::string& word);

// "unknown command 'MINSO' (did you mean MINOS?)", "ambiguous command 'MIN' (MINIMIZE or MINOS)", ...
std::string refusalMessage(const std::string& word, const CommandWordJudgement& judgement);

// Edit distance with adjacent transpositions counting one edit (Damerau-Levenshtein).
int editDistance(const std::string& a, const std::string& b);

// The command word of the global stage, executed by the program: "MULTISTART n" (n on the same line).
inline constexpr const char* multistartWord = "MULTISTART";
inline constexpr int multistartDefaultStarts = 16;
inline constexpr int multistartMostStarts = 10000;
// Whether the word (any case) is MULTISTART.
bool isMultistartWord(const std::string& word);
// The number of starts of a stored "MULTISTART n" command (the default without n), 0 for another command.
int multistartCount(const std::string& command);

// The command word of posterior sampling, executed by the program: "MCMC n seed" (both optional, on
// the same line): n kept samples per walker, the seed of the random numbers.
inline constexpr const char* mcmcWord = "MCMC";
inline constexpr int mcmcDefaultSamples = 2000;
inline constexpr int mcmcMostSamples = 1000000;
inline constexpr std::uint64_t mcmcDefaultSeed = 1;
struct McmcRequest {
  int samples = mcmcDefaultSamples;
  std::uint64_t seed = mcmcDefaultSeed;
};
// Whether the word (any case) is MCMC.
bool isMcmcWord(const std::string& word);
// The samples and seed of a stored "MCMC n seed" command (the defaults where absent), none for another
// command.
std::optional<McmcRequest> mcmcRequest(const std::string& command);

}  // namespace kestor
