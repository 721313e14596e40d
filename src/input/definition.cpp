/*
 * Turns the text of a control file into a Definition, checking each record as it is read and
 * throwing a Failure with file and line at the first one that does not fit. One Parser walks a
 * ControlReader strictly forward through the sections, so each section method must leave the read
 * position where the next expects it. Fitted quantities all pass through group(), which also keeps
 * the running total of minimiser parameters. The commands at the end are optional and are
 * normalised into short strings that other code splits again at the blanks.
 */
#include "input/definition.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "input/command_words.h"
#include "input/component_layout.h"
#include "input/control_reader.h"
#include "input/memory_estimate.h"
#include "state/failure.h"
#include "state/parameters.h"
#include "state/report_sink.h"
#include "state/run_control.h"

namespace kestor {

// Lists the groups in the order the parser reads them. The pointers lead into this Definition, so
// they last only as long as it does and break when its group vectors grow. The source fraction is
// listed only if it has lines, which it lacks when both source component counts are 0.
std::vector<const GroupDefinition*> Definition::groups() const {
  std::vector<const GroupDefinition*> all{&background, &t0};
  for (const GroupDefinition& g : rf.groups) all.push_back(&g);
  all.push_back(&inverseShare);
  if (!source.fraction.lines.empty()) all.push_back(&source.fraction);
  for (const GroupDefinition& g : source.components.groups) all.push_back(&g);
  for (const GroupDefinition& g : sample.independent.groups) all.push_back(&g);
  for (const GroupDefinition& g : sample.groups) all.push_back(&g);
  return all;
}

// For checks made after parsing, when no reader is left; the message has the same "file:line: "
// form as the reader's own.
void failAtDefinitionLine(const Definition& definition, int line, const std::string& message) {
  throw Failure(definition.fileName + ":" + std::to_string(line) + ": " + message);
}

namespace {

// The whole word must be consumed: "1024" and "1e3" are numbers, "12a" is not. The test of the
// first character keeps a name such as "nan" or "infinity", which strtod would accept, from
// counting as a number.
bool isNumber(const std::string& word) {
  if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '+' ||
                        word[0] == '-' || word[0] == '.')) {
    return false;
  }
  char* end = nullptr;
  std::strtod(word.c_str(), &end);
  return end != word.c_str() && *end == '\0';
}

// Reads the sections in their fixed order, counting the minimiser parameters the groups will take.
class Parser {
 public:
  Parser(ControlReader& reader, Definition& definition) : reader_(reader), d_(definition) {}

  void spectrumSection();
  void backgroundAndT0();
  void resolutionFunction();
  void inverseSpectrum();
  void source();
  void sample();
  void commands();

 private:
  ParameterLine parameterLine(const std::string& label, bool readMode = true);
  // One group: its line and, for sharing mode -1, the further lines of the other spectra.
  GroupDefinition group(const std::string& name, const std::string& label);
  GroupDefinition group(const std::string& name) { return group(name, name); }
  void checkCountFitsTable(long count, const std::string& what) const;
  std::pair<int, int> componentCounts(const std::string& what);
  void componentGroups(ComponentSetDefinition& set, const ComponentGroupNames& names, bool widths = false);
  double positive(const std::string& what);

  ControlReader& reader_;
  Definition& d_;
  // Parameters taken by the groups read so far; only group() raises it, and it does so before
  // reading the lines of further spectra.
  long parameters_ = 0;
};

// Reads number, name, start value, step, lower and upper limit and, with readMode, the sharing
// mode. The rest of the line is then dropped, so a comment may follow. Without readMode the mode
// keeps its default, and a number written in its place is skipped unread.
ParameterLine Parser::parameterLine(const std::string& label, bool readMode) {
  const std::string what = "parameter line of " + label;
  ParameterLine line;
  line.number = reader_.readInt(what + " (number)");
  // Taken after the number is read, since readInt passes over line ends and only now stands on the
  // record's own line.
  line.line = reader_.line();
  // Every field stands on the line of the number: a short line would take its missing fields from
  // the next line, and a number glued to other text ("0,150") would shift the fields after it.
  const auto field = [&](const char* name) {
    // This runs while the argument of the read is being built, before the read itself passes over
    // blanks. After the read it would be too late: the reader could already stand on the next
    // line.
    if (reader_.restOfLineBlank()) reader_.fail(what + " ends before its " + name);
    return what + " (" + name + ")";
  };
  const auto ended = [&](const char* name) {
    if (!reader_.atFieldEnd()) reader_.failExpected(what + " (" + name + ")");
  };
  line.name = reader_.readWord(field("name"));
  line.value = reader_.readDouble(field("start value"));
  ended("start value");
  line.step = reader_.readDouble(field("step"));
  ended("step");
  line.lower = reader_.readDouble(field("lower limit"));
  ended("lower limit");
  line.upper = reader_.readDouble(field("upper limit"));
  ended("upper limit");
  if (readMode) line.mode = reader_.readInt(field("sharing mode"));
  reader_.skipLine();
  return line;
}

// Reads one group and books its parameters: one for mode 1, one per spectrum for every other mode.
// With 3 spectra, mode 1 reads one line and books 1, mode 0 reads one line and books 3, and mode
// -1 reads three lines and books 3.
GroupDefinition Parser::group(const std::string& name, const std::string& label) {
  GroupDefinition g{name, label, {parameterLine(label)}};
  const int n = d_.spectra.spectrumCount;
  const long needed = g.mode() == 1 ? 1 : n;
  // Checked before the further lines of mode -1 are read, so a group that cannot fit is refused at
  // its first line.
  if (parameters_ + needed > ParameterTable::limit) {
    reader_.failAtLine(g.lines.front().line, "too many parameters: " + label + " needs parameter " +
                                                 std::to_string(parameters_ + needed) + ", at most " +
                                                 std::to_string(ParameterTable::limit) + " are possible");
  }
  parameters_ += needed;
  const int mode = g.mode();
  if (mode != 1 && mode != 0 && mode != -1) {
    // Kept as the file format has always read it (2 as 0), but said: a slip for 1 would give every
    // spectrum a parameter of its own without a word.
    d_.warnings.push_back(d_.fileName + ":" + std::to_string(g.lines.front().line) + ": sharing mode " +
                          std::to_string(mode) + " of " + label +
                          " is read as 0 (one line, a parameter per spectrum); the modes are 1 (common), 0 and -1 "
                          "(a line per spectrum)");
  }
  if (mode == -1) {
    // Starts at 1 because the first spectrum's line is already in g.lines; lines[s] then belongs
    // to spectrum s, counted from 0.
    for (int s = 1; s < n; ++s) g.lines.push_back(parameterLine(label, false));
  }
  return g;
}

// A cheap early refusal of an absurd count, before a loop reads group after group. It compares the
// bare count, not the parameters the groups will need; the exact tally is left to group().
void Parser::checkCountFitsTable(long count, const std::string& what) const {
  if (count > ParameterTable::limit) {
    reader_.fail(what + " " + std::to_string(count) + " needs more parameters than the " +
                 std::to_string(ParameterTable::limit) + " the parameter table holds");
  }
}

void Parser::spectrumSection() {
  SpectrumSectionDefinition& spectra = d_.spectra;
  reader_.skipHeaderLine("the header line of the spectrum section");
  const auto [count, layout] = reader_.readIntPair("number of spectra, type of spectra (\"N,layout\")");
  // The line is remembered before skipLine() moves on, so that a complaint about the count names
  // the right record. The other records checked after a skip do the same.
  const int lineOfCounts = reader_.line();
  reader_.skipLine();
  if (count < 1) {
    reader_.failAtLine(lineOfCounts, "the number of spectra must be at least 1, found " + std::to_string(count));
  }
  spectra.spectrumCount = count;
  spectra.layout = layout;
  // The names are words anywhere on one or several lines; the rest of the last line stays for
  // the channel count.
  for (int s = 0; s < count; ++s) {
    const int lineBefore = reader_.line();
    const std::string what = "name of spectrum " + std::to_string(s + 1);
    spectra.names.push_back(reader_.readWord(what));
    spectra.nameLines.push_back(reader_.line());
    // A number where a name belongs is the channel count after too few names: the names' line is
    // what needs the fix.
    if (isNumber(spectra.names.back())) {
      // With a count of 3 but only two names, the third word read is the channel count on a later
      // line. The message then names the line where the second name stood. For the first spectrum
      // there is no earlier name, so the number's own line is given.
      reader_.failAtLine(s == 0 ? reader_.line() : lineBefore,
                         "expected " + what + ", found the number '" + spectra.names.back() + "'");
    }
  }

  const int channels = reader_.readInt("total number of channels");
  spectra.channelCountLine = reader_.line();
  reader_.skipLine();
  // The fitted range needs a channel before and after it (the chi-square starts one channel
  // before the range, the curves end one channel after it), so two channels are the least.
  // The spectra of a member together hold no more channel values than memory allows.
  const std::size_t capacity = channelValueCapacity();
  // The test for fewer than 2 comes first, so a negative count never reaches the conversion to an
  // unsigned type. The limit is shared by all spectra: if the capacity were 1000000 values, 4
  // spectra could have 250000 channels each.
  if (channels < 2 || static_cast<std::size_t>(channels) * static_cast<std::size_t>(count) > capacity) {
    reader_.failAtLine(spectra.channelCountLine,
                       "the number of channels must lie between 2 and " +
                           std::to_string(capacity / static_cast<std::size_t>(count)) + " for " +
                           std::to_string(count) + " spectra, found " + std::to_string(channels));
  }
  spectra.channelCount = channels;
  for (int s = 0; s < count; ++s) {
    const auto [first, last] =
        reader_.readIntPair("fitted range of spectrum " + std::to_string(s + 1) + " (\"first,last\")");
    const int lineOfRange = reader_.line();
    reader_.skipLine();
    // The chi-square starts at channel first-1 and the curves reach channel last.
    if (first < 1 || first > channels - 1 || last < 1 || last > channels - 1) {
      reader_.failAtLine(lineOfRange, "fitted range " + std::to_string(first) + "," + std::to_string(last) +
                                          " of spectrum " + std::to_string(s + 1) +
                                          " must lie within channels 1 .. " + std::to_string(channels - 1));
    }
    // Equal ends are allowed, so "5,5" is a range of one channel.
    if (last < first) {
      reader_.failAtLine(lineOfRange, "fitted range " + std::to_string(first) + "," + std::to_string(last) +
                                          " of spectrum " + std::to_string(s + 1) + " ends before it begins");
    }
    spectra.fitRanges.emplace_back(first, last);
  }
  reader_.skipHeaderLine("the header line before the calibration");
  const double calibration = reader_.readDouble("calibration in ns per channel");
  const int lineOfCalibration = reader_.line();
  reader_.skipLine();
  if (!std::isfinite(calibration) || calibration <= 0.0) {
    reader_.failAtLine(lineOfCalibration, "the calibration must be a positive number of ns per channel, found " +
                                              formatText("%g", calibration));
  }
  spectra.calibration = calibration;
}

void Parser::backgroundAndT0() {
  reader_.skipHeaderLine("the first header line of the background and T0 section");
  reader_.skipHeaderLine("the second header line of the background and T0 section");
  d_.background = group("bcg", "background");
  d_.t0 = group("T0");
}

// Model 1 reads DT, RFw1 and RFw2. Model 2 reads RFmu and RFw for each of two Gaussians. Model 3
// with n Gaussians reads 3n - 1 groups; for n = 2 these are RFmu1, RFw1, RFI1, RFmu2 and RFw2.
void Parser::resolutionFunction() {
  ResolutionFunctionDefinition& rf = d_.rf;
  reader_.skipHeaderLine("RF section header line (#RF)");
  rf.model = reader_.readInt("RF model number (1, 2 or 3)");
  if (rf.model < 1 || rf.model > 3) reader_.fail("RF model must be 1, 2 or 3, found " + std::to_string(rf.model));
  if (rf.model == 3) {
    rf.gaussianCount = reader_.readInt("number of Gaussians of RF model 3");
    if (rf.gaussianCount < 1) {
      reader_.fail("RF model 3 needs at least 1 Gaussian, found " + std::to_string(rf.gaussianCount));
    }
    checkCountFitsTable(rf.gaussianCount, "the number of Gaussians");
    reader_.skipLine();
  } else {
    // The first parameter line is read right behind the model number.
    if (!reader_.restOfLineBlank()) {
      // This line is not skipped, so a number left on it would be taken for the number of the
      // first parameter line.
      reader_.fail("text after the RF model number; models 1 and 2 take nothing else on this line");
    }
    // Models 1 and 2 do not state a count; the loop below relies on this value for model 2.
    rf.gaussianCount = 2;
  }
  if (rf.model == 1) {
    for (const char* name : {"DT", "RFw1", "RFw2"}) rf.groups.push_back(group(name));
    return;
  }
  // Models 2 and 3 alike: position, FWHM and (but for the last Gaussian of model 3) intensity.
  for (int g = 1; g <= rf.gaussianCount; ++g) {
    rf.groups.push_back(group("RFmu" + std::to_string(g)));
    rf.groups.push_back(group("RFw" + std::to_string(g)));
    if (rf.model == 3 && g < rf.gaussianCount) rf.groups.push_back(group("RFI" + std::to_string(g)));
  }
}

void Parser::inverseSpectrum() {
  reader_.skipHeaderLine("inverse spectrum section header line (#inverse spectrum)");
  d_.inverseShare = group("I_inv");
}

// Leaves the reader in one of two places. After "0,0" no parameter line follows, so the line is
// finished here; otherwise the next section would skip its remainder as the header. With
// components, the reader stays behind the counts, and the first parameter line is reached by
// passing over the line end.
std::pair<int, int> Parser::componentCounts(const std::string& what) {
  const auto counts = reader_.readIntPair(what);
  if (counts.first < 0 || counts.second < 0) {
    reader_.fail("negative component count in " + what + ": " + std::to_string(counts.first) + "," +
                 std::to_string(counts.second));
  }
  checkCountFitsTable(static_cast<long>(counts.first) + counts.second, "the number of components in " + what);
  if (counts.first == 0 && counts.second == 0) {
    reader_.skipLine();
  } else if (!reader_.restOfLineBlank()) {
    reader_.fail("text after the numbers of " + what + "; the first parameter line must follow on the next line");
  }
  return counts;
}

// The enum value of a group is its index in the name table, so both must keep the same order. For
// a sample with counts 2,1 and no widths the groups are tau1, I1, tau2, I2, tau1c1, tau2c1 and
// Irat1; the last intensity is left out.
void Parser::componentGroups(ComponentSetDefinition& set, const ComponentGroupNames& names, bool widths) {
  forEachComponentGroup(set.simpleCount, set.complexCount, [&](ComponentGroup g, int k) {
    set.groups.push_back(group(names[static_cast<int>(g)].name + std::to_string(k)));
  }, widths);
}

void Parser::source() {
  reader_.skipHeaderLine("source section header line (#source)");
  ComponentSetDefinition& set = d_.source.components;
  std::tie(set.simpleCount, set.complexCount) = componentCounts("source component counts (Ns,Nsc)");
  // Without components there is no source fraction line either, and the fraction group stays
  // empty.
  if (set.simpleCount == 0 && set.complexCount == 0) return;
  d_.source.fraction = group("Is");
  componentGroups(set, sourceComponentNames);
}

double Parser::positive(const std::string& what) {
  const double value = reader_.readDouble(what);
  // Must come before skipLine(), because fail() reports the line of the current position.
  if (!(value > 0.0)) reader_.fail(what + " must be positive, found " + formatText("%g", value));
  reader_.skipLine();
  return value;
}

void Parser::sample() {
  SampleDefinition& sample = d_.sample;
  reader_.skipHeaderLine("sample section header line (#sample)");
  sample.modelType = reader_.readInt("sample model type (0, 1, 2 or 3)");
  if (sample.modelType < 0 || sample.modelType > 3) {
    reader_.fail("sample model type must be 0 (independent), 1 (simple trapping), 2 (diffusion "
                 "trapping) or 3 (lifetime distributions), found " + std::to_string(sample.modelType));
  }
  reader_.skipLine();
  if (sample.modelType == 0 || sample.modelType == 3) {
    ComponentSetDefinition& set = sample.independent;
    std::tie(set.simpleCount, set.complexCount) = componentCounts("sample component counts (Ni,Nic)");
    // Model 3 differs from model 0 only in the width group behind each simple lifetime.
    componentGroups(set, sampleComponentNames, sample.modelType == 3);
    return;
  }
  if (sample.modelType == 1) {
    const int n = reader_.readInt("number of positron states of the simple trapping model");
    if (n < 1) reader_.fail("the simple trapping model needs at least 1 positron state, found " + std::to_string(n));
    reader_.skipLine();
    sample.trappingStates = n;
    // The first state has a lifetime only; each further one adds a lifetime and a KD group. Three
    // states give tauB, tauD1, KD1, tauD2 and KD2.
    sample.groups.push_back(group("tauB"));
    for (int k = 1; k < n; ++k) {
      sample.groups.push_back(group("tauD" + std::to_string(k)));
      sample.groups.push_back(group("KD" + std::to_string(k)));
    }
    return;
  }
  const int types = reader_.readInt("number of defect types of the diffusion trapping model");
  if (types < 1) {
    reader_.fail("the diffusion trapping model needs at least 1 defect type, found " + std::to_string(types));
  }
  checkCountFitsTable(types, "the number of defect types");
  reader_.skipLine();
  sample.defectTypes = types;
  static const char* const names[] = {"tauB", "tauD", "R", "roD", "tauV", "KV"};
  // One defect type reads the first four names, two or more read all six. The checks below pick R
  // and roD by their positions 2 and 3, so reordering the names means changing those numbers too.
  for (int g = 0; g < (types >= 2 ? 6 : 4); ++g) {
    sample.groups.push_back(group(names[g]));
    if (g != 2 && g != 3) continue;
    // R must be positive, roD not negative: the series has no meaning otherwise.
    const bool radius = g == 2;
    const GroupDefinition& defined = sample.groups.back();
    const int spectra = defined.mode() == 1 ? 1 : d_.spectra.spectrumCount;
    for (int s = 0; s < spectra; ++s) {
      // Only mode -1 has a line per spectrum; in the other modes every pass looks at the single
      // line there is.
      const ParameterLine& line = defined.lines[defined.mode() == -1 ? static_cast<std::size_t>(s) : 0];
      const double value = line.value;
      if (radius ? value > 0.0 : value >= 0.0) continue;
      const std::string whose = defined.mode() == 1 ? "" : formatText(" of spectrum %d", s + 1);
      reader_.failAtLine(line.line, formatText("the %s%s must be %s, found %g",
                                               radius ? "grain radius R" : "dislocation density roD", whose.c_str(),
                                               radius ? "positive" : "0 or more", value));
    }
  }
  sample.delta = positive("grain boundary thickness delta");
  sample.diffusionCoefficient = positive("positron diffusion coefficient D+");
  // Read directly rather than through positive(), since 0 is a valid rate here.
  sample.nuD = reader_.readDouble("specific positron trapping rate for dislocations nuD");
  if (!(sample.nuD >= 0.0)) {
    reader_.fail(formatText("the specific positron trapping rate for dislocations nuD must be 0 or more, found %g",
                            sample.nuD));
  }
  reader_.skipLine();
}

void Parser::commands() {
  // Set even if no command follows, which tells an empty command section from one that was not
  // asked for.
  d_.commandsRead = true;
  // The line after the last parameter section is the section's header.
  d_.commandsHeaderLine = reader_.line();
  // Unlike the other headers this one may be missing: at the end of the file nothing is skipped
  // and the command list stays empty.
  reader_.skipLine();
  while (!reader_.onlyBlanksLeft()) {
    if (static_cast<int>(d_.commands.size()) == CommandList::capacity) {
      reader_.fail("more than " + std::to_string(CommandList::capacity) + " commands");
    }
    // A braced list is evaluated from left to right, so line() is asked after the word was read
    // and gives the word's line, not that of the blanks before it.
    CommandDefinition command{reader_.readWord("command"), reader_.line()};
    // A reference into the command, so the numbers appended below become part of what is stored.
    std::string& word = command.command;
    if (word.size() > 71) reader_.fail("command longer than 71 characters: '" + word + "'");
    // The minimiser would ignore a word it does not know, or run another command than the one meant.
    const CommandWordJudgement judgement = judgeCommandWord(word);
    if (!judgement.accepted()) reader_.fail(refusalMessage(word, judgement));
    // The program's global stage takes its number of starts from the same line.
    if (isMultistartWord(word) && !reader_.restOfLineBlank()) {
      std::string what = "number of starts after ";
      what += word;
      const int starts = reader_.readInt(what);
      if (starts < 1 || starts > multistartMostStarts) {
        what += formatText(" must be from 1 to %d, found %d", multistartMostStarts, starts);
        reader_.fail(what);
      }
      // Stored with exactly one blank, whatever spacing the file had, because multistartCount()
      // splits at the first blank. "multistart   8" becomes "multistart 8"; without a number the
      // bare word is stored and the default applies.
      word += formatText(" %d", starts);
    }
    // Posterior sampling takes its samples per walker and its seed from the same line.
    if (isMcmcWord(word) && !reader_.restOfLineBlank()) {
      const std::string what = "number of samples per walker after " + word;
      const int samples = reader_.readInt(what);
      if (samples < 10 || samples > mcmcMostSamples) {
        reader_.fail(what + formatText(" must be from 10 to %d, found %d", mcmcMostSamples, samples));
      }
      word += formatText(" %d", samples);
      // A seed can only follow a sample count. "MCMC 500 7" is stored whole, and mcmcRequest()
      // later reads 500 and 7 from it; "MCMC 500" leaves the seed at its default of 1.
      if (!reader_.restOfLineBlank()) {
        const std::string seedWhat = "seed after " + word;
        const int seed = reader_.readInt(seedWhat);
        if (seed < 0) reader_.fail(seedWhat + formatText(" must be 0 or more, found %d", seed));
        word += formatText(" %d", seed);
      }
    }
    d_.commands.push_back(command);
    // One command per line: whatever follows the word and its numbers is dropped unread.
    reader_.skipLine();
  }
}

}  // namespace

// The calls must keep the order of the sections in the file, as the reader cannot go back. Since
// the first error throws, a caller gets a complete Definition or none.
Definition parseDefinition(const std::string& fileName, const std::string& text, bool readCommands) {
  Definition definition;
  definition.fileName = fileName;
  definition.text = text;
  ControlReader reader(fileName, text);
  Parser parser(reader, definition);
  parser.spectrumSection();
  parser.backgroundAndT0();
  parser.resolutionFunction();
  parser.inverseSpectrum();
  parser.source();
  parser.sample();
  if (readCommands) parser.commands();
  return definition;
}

Definition readDefinition(const std::string& fileName, bool readCommands) {
  // The control file may come from a pipe (-i <(...)).
  const ControlReader file = ControlReader::open(fileName, "control", true);
  // The text already in memory is passed on and parsed by a second reader, because a pipe could
  // not be read twice.
  return parseDefinition(file.fileName(), file.text(), readCommands);
}

}  // namespace kestor
