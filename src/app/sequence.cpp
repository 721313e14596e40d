#include "app/sequence.h"

#include "state/failure.h"

namespace kestor {

SequenceMode sequenceModeOf(const std::string& firstName) {
  if (firstName.find('*') != std::string::npos && firstName.find('!') == std::string::npos) {
    return SequenceMode::Sessions;
  }
  if (firstName.find('!') != std::string::npos) return SequenceMode::List;
  return SequenceMode::Single;
}

int prepareSequence(FitState& state) {
  state.sequenceMode = sequenceModeOf(state.spectrumNames.at(0));
  if (state.sequenceMode != SequenceMode::Single) {
    throw Failure("kestor: spectrum name '" + state.spectrumNames[0] +
                  "' asks for a sequence fit, which this build cannot do yet");
  }
  return 0;
}

void setMemberNames(FitState&, int) {}

void finishSequence(FitState&) {}

}  // namespace kestor
