// The reference values over the consecutive channels of long spectra written by
// tools/channel_reference.py: one group per spectrum and term, the sampled channels with their values.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace kestor::test {

struct ChannelReference {
  std::string kind;  // "centre" or "mean"
  double h = 0.0, t0 = 0.0, tau = 0.0, sigma = 0.0, position = 0.0;
  int channels = 0;
  bool mirrored = false;
  std::vector<int> channel;
  std::vector<double> value;
};

inline std::vector<ChannelReference> readChannelReference() {
  std::ifstream in(sourcePath("tests/model/data/channel_reference.txt"));
  std::vector<ChannelReference> groups;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ChannelReference row;
    int mirrored = 0, j = 0;
    std::string value;  // read as text: values below the smallest double must become 0
    fields >> row.kind >> row.h >> row.channels >> row.t0 >> row.tau >> row.sigma >> row.position >> mirrored >> j >>
        value;
    row.mirrored = mirrored != 0;
    ChannelReference* group = groups.empty() ? nullptr : &groups.back();
    if (!group || group->kind != row.kind || group->h != row.h || group->channels != row.channels ||
        group->t0 != row.t0 || group->tau != row.tau || group->sigma != row.sigma ||
        group->position != row.position || group->mirrored != row.mirrored) {
      groups.push_back(row);
      group = &groups.back();
    }
    group->channel.push_back(j);
    group->value.push_back(std::strtod(value.c_str(), nullptr));
  }
  return groups;
}

}  // namespace kestor::test
