/*
 * Checks how a typed command word is judged and what the user is told when it is refused. A table
 * of words goes through judgeCommandWord, and each refused judgement goes on to refusalMessage
 * together with the word as typed. The minimiser's own list of names is then run through the same
 * judgement, so that a name added there cannot clash unnoticed. The edit distance and the reading
 * of the numbers behind MCMC are tested on their own.
 */
#include "input/command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "minuit/command_names.h"

namespace kestor {
namespace {

// One word with its expected judgement. The verdict decides how the other fields are read: an
// accepted word needs exactly one name and leaves the message empty.
struct WordCase {
  const char* word;
  CommandWordVerdict verdict;
  std::vector<std::string> named;  // accepted: the one command; refused: the candidates
  std::string message;             // refused only
};

using V = CommandWordVerdict;

// Candidates are compared as whole vectors, so their order counts and must match the order in the
// message. The message quotes the word as typed ('min'), while the names are in capitals. Length
// alone does not settle a word: MIN has three letters but begins both MINIMIZE and MINOS, whereas
// JU begins only JUMP and is refused as too short.
const std::vector<WordCase> words = {
    // Full names and unique beginnings of at least three letters, in any case.
    {"MIGRAD", V::Accepted, {"MIGRAD"}, ""},
    {"migrad", V::Accepted, {"MIGRAD"}, ""},
    {"MIG", V::Accepted, {"MIGRAD"}, ""},
    {"Hesse", V::Accepted, {"HESSE"}, ""},
    {"HES", V::Accepted, {"HESSE"}, ""},
    {"HEL", V::Accepted, {"HELP"}, ""},
    {"MINO", V::Accepted, {"MINOS"}, ""},
    {"MINOS", V::Accepted, {"MINOS"}, ""},
    {"MINI", V::Accepted, {"MINIMIZE"}, ""},
    {"minimize", V::Accepted, {"MINIMIZE"}, ""},
    {"SET", V::Accepted, {"SET"}, ""},
    {"SHOW", V::Accepted, {"SHOW"}, ""},
    {"TOP", V::Accepted, {"TOP"}, ""},
    {"CALL", V::Accepted, {"CALL"}, ""},
    {"ERROR", V::Accepted, {"ERROR"}, ""},
    {"COV", V::Accepted, {"COVARIANCE"}, ""},
    {"CON", V::Accepted, {"CONTOUR"}, ""},
    {"MNC", V::Accepted, {"MNCONTOUR"}, ""},
    {"END", V::Accepted, {"END"}, ""},
    {"STO", V::Accepted, {"STOP"}, ""},
    {"STA", V::Accepted, {"STANDARD"}, ""},
    {"SAVE", V::Accepted, {"SAVE"}, ""},
    // The program's own words: whole words only.
    {"POISSON", V::Accepted, {"POISSON"}, ""},
    {"pearson", V::Accepted, {"PEARSON"}, ""},
    {"MultiStart", V::Accepted, {"MULTISTART"}, ""},
    {"POIS", V::Unknown, {"POISSON"}, "unknown command 'POIS' (did you mean POISSON?)"},
    {"POISSONS", V::Unknown, {"POISSON"}, "unknown command 'POISSONS' (did you mean POISSON?)"},
    {"MULTI", V::Unknown, {"MULTISTART"}, "unknown command 'MULTI' (did you mean MULTISTART?)"},
    // Words that begin several commands, or one with too few letters.
    {"MIN", V::Ambiguous, {"MINIMIZE", "MINOS"}, "ambiguous command 'MIN' (MINIMIZE or MINOS)"},
    {"min", V::Ambiguous, {"MINIMIZE", "MINOS"}, "ambiguous command 'min' (MINIMIZE or MINOS)"},
    {"MI", V::Ambiguous, {"MINIMIZE", "MIGRAD", "MINOS"}, "ambiguous command 'MI' (MINIMIZE, MIGRAD or MINOS)"},
    {"H", V::Ambiguous, {"HESSE", "HELP"}, "ambiguous command 'H' (HESSE or HELP)"},
    {"RE", V::Ambiguous, {"RESTORE", "RELEASE", "RETURN"}, "ambiguous command 'RE' (RESTORE, RELEASE or RETURN)"},
    {"JU", V::TooShort, {"JUMP"}, "command 'JU' is too short (did you mean JUMP?)"},
    {"G", V::TooShort, {"GRADIENT"}, "command 'G' is too short (did you mean GRADIENT?)"},
    // Misspellings: the names fewest edits away, a transposition counting one.
    {"MINSO", V::Unknown, {"MINOS"}, "unknown command 'MINSO' (did you mean MINOS?)"},
    {"MIGRAT", V::Unknown, {"MIGRAD"}, "unknown command 'MIGRAT' (did you mean MIGRAD?)"},
    {"HESE", V::Unknown, {"HESSE"}, "unknown command 'HESE' (did you mean HESSE?)"},
    {"hese", V::Unknown, {"HESSE"}, "unknown command 'hese' (did you mean HESSE?)"},
    {"MGIRAD", V::Unknown, {"MIGRAD"}, "unknown command 'MGIRAD' (did you mean MIGRAD?)"},
    {"MIGRADE", V::Unknown, {"MIGRAD"}, "unknown command 'MIGRADE' (did you mean MIGRAD?)"},
    {"MIGRAD,", V::Unknown, {"MIGRAD"}, "unknown command 'MIGRAD,' (did you mean MIGRAD?)"},
    {"HSE", V::Unknown, {"HESSE"}, "unknown command 'HSE' (did you mean HESSE?)"},
    {"PAERSON", V::Unknown, {"PEARSON"}, "unknown command 'PAERSON' (did you mean PEARSON?)"},
    {"MINX", V::Unknown, {"MINIMIZE", "MINOS"}, "unknown command 'MINX' (did you mean MINIMIZE or MINOS?)"},
    // Nothing near.
    {"FOO", V::Unknown, {}, "unknown command 'FOO'"},
    {"TOPOFPAGE", V::Unknown, {}, "unknown command 'TOPOFPAGE'"},
    {"12", V::Unknown, {}, "unknown command '12'"},
    {"", V::Unknown, {}, "unknown command ''"},
};

TEST(CommandWords, JudgesEveryWordOfTheTable) {
  for (const WordCase& c : words) {
    const CommandWordJudgement judgement = judgeCommandWord(c.word);
    EXPECT_EQ(judgement.verdict, c.verdict) << c.word;
    if (c.verdict == V::Accepted) {
      EXPECT_TRUE(judgement.accepted()) << c.word;
      // Guards front() below, which is undefined on an empty vector, against a table row without
      // its name.
      ASSERT_EQ(c.named.size(), 1u);
      EXPECT_EQ(judgement.command, c.named.front()) << c.word;
      // An accepted word reports its name in command alone; candidates are filled only for
      // refusals.
      EXPECT_TRUE(judgement.candidates.empty()) << c.word;
    } else {
      EXPECT_FALSE(judgement.accepted()) << c.word;
      EXPECT_EQ(judgement.candidates, c.named) << c.word;
      // The message is built from the word as well as the judgement, so the same word must be
      // passed to both calls.
      EXPECT_EQ(refusalMessage(c.word, judgement), c.message);
    }
  }
}

// Every command the minimiser has is accepted by its name, and its shortest unique beginning names it.
TEST(CommandWords, EveryMinimiserCommandIsAcceptedByNameAndShortestBeginning) {
  const std::vector<std::string>& names = minuit::commandNames();
  // A changed command list stops the test here; with an empty one front() would be undefined and
  // the loop would check nothing.
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names.front(), "MINIMIZE");
  EXPECT_EQ(names.back(), "PUNCH");
  for (const std::string& name : names) {
    EXPECT_EQ(judgeCommandWord(name).command, name);
    // Grows the beginning from three letters until it is accepted or is the whole name. For MINOS,
    // MIN is ambiguous, so the length goes to 4 and MINO is accepted; for SET the loop ends at
    // once with the full name.
    std::size_t length = 3;
    while (length < name.size() && !judgeCommandWord(name.substr(0, length)).accepted()) ++length;
    EXPECT_EQ(judgeCommandWord(name.substr(0, length)).command, name) << name.substr(0, length);
    // The three letters the minimiser decides by are one command only, MINIMIZE against MINOS aside.
    if (name != "MINIMIZE" && name != "MINOS") {
      EXPECT_EQ(length, 3u) << name;
    }
  }
}

// The pair CA and ABC fixes which kind of distance is meant: swapping to AC and then inserting B
// between the swapped letters gives 2, while a variant that never edits a transposed pair again
// would give 3.
TEST(CommandWords, EditDistanceCountsATranspositionAsOneEdit) {
  const struct {
    const char* a;
    const char* b;
    int distance;
  } cases[] = {{"", "", 0},           {"", "ABC", 3},         {"MINSO", "MINOS", 1}, {"MIGRAT", "MIGRAD", 1},
               {"HESE", "HESSE", 1},  {"CA", "ABC", 2},       {"ABCD", "BADC", 2},   {"KITTEN", "SITTING", 3},
               {"FOO", "FIX", 2},     {"MIGRAD", "MIGRAD", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
    // The distance must not depend on which word is typed and which is the name.
    EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace kestor

namespace kestor {
namespace {

// The stored command carries the numbers read from its line; those left out take the defaults.
TEST(McmcRequest, ReadsSamplesAndSeedFromTheStoredCommand) {
  struct Case {
    const char* command;
    // When false, samples and seed are not looked at and their zeros mean nothing.
    bool isMcmc;
    int samples;
    std::uint64_t seed;
  };
  // A seed of 0 given on the line is kept and not taken as left out, whereas "mcmc 500" without a
  // seed has to yield 1.
  for (const Case& c : {Case{"MCMC", true, mcmcDefaultSamples, mcmcDefaultSeed}, Case{"mcmc 500", true, 500, 1},
                        Case{"MCMC 500 42", true, 500, 42}, Case{"MCMC 20 0", true, 20, 0},
                        Case{"MIGRAD", false, 0, 0}, Case{"MULTISTART 16", false, 0, 0}}) {
    const std::optional<McmcRequest> request = mcmcRequest(c.command);
    ASSERT_EQ(request.has_value(), c.isMcmc) << c.command;
    // Past the assertion an empty request is the expected result for another command, and reading
    // through it would be undefined.
    if (!request) continue;
    EXPECT_EQ(request->samples, c.samples) << c.command;
    EXPECT_EQ(request->seed, c.seed) << c.command;
  }
  EXPECT_TRUE(judgeCommandWord("Mcmc").accepted());
  // Three letters are enough for a minimiser command, but MCMC has to be written out, so its
  // beginning is refused with the full word as candidate.
  EXPECT_EQ(judgeCommandWord("MCM").candidates, std::vector<std::string>{"MCMC"});
}

}  // namespace
}  // namespace kestor
