/*
 * Builds the printf formats for a component group's report lines and moves fitted values from the
 * parameter cursor into a component set. Intensities arrive in percent and are stored as
 * fractions; the last one has no parameter and is worked out from the sum of the others once all
 * groups are taken.
 */
#include "model/component_groups.h"

#include <string>

namespace kestor {

ComponentGroupFormats::ComponentGroupFormats(const ComponentGroupName& name) {
  const std::string blanks(static_cast<std::size_t>(name.blanks), ' ');
  const std::string values = blanks + "%8.5lf +/- %8.5lf\n";
  common_ = std::string("%5d ") + name.name + "%d" + values;
  perSpectrum_ = std::string("%5d ") + name.name + "%d(%d)" + values;
  continuation_ = std::string("%d ") + name.name + "%d  %8.5lf %8.5lf %8.5lf %8.5lf %3d\n";
}

GroupLineFormats ComponentGroupFormats::lines() const {
  return {common_.c_str(), perSpectrum_.c_str(), continuation_.c_str(), true, false};
}

void unpackComponents(ComponentSet& a, GroupCursor& cursor, int spectrumCount) {
  forEachComponentGroup(a.componentCount, a.complexCount, [&](ComponentGroup group, int k) {
    // Taken once per group whatever its kind, so the cursor stays in step with the group order.
    const GroupValues v = cursor.take();
    const int i = k - 1;
    for (int s = 0; s < spectrumCount; ++s) {
      switch (group) {
        case ComponentGroup::Lifetime:
          a.lifetime[s][i] = v[s];
          break;
        case ComponentGroup::Width:
          a.width[s][i] = v[s];
          break;
        case ComponentGroup::Intensity:
          a.intensity[s][i] = v[s] / 100.0;
          a.intensitySum[s] += a.intensity[s][i];
          break;
        case ComponentGroup::FirstLifetime:
          a.complexComponents[s][i].firstLifetime = v[s];
          break;
        case ComponentGroup::SecondLifetime:
          a.complexComponents[s][i].secondLifetime = v[s];
          break;
        case ComponentGroup::SecondShare:
          a.complexComponents[s][i].secondShare = v[s] / 100.0;
          break;
        case ComponentGroup::ComplexIntensity:
          a.complexComponents[s][i].intensity = v[s] / 100.0;
          a.intensitySum[s] += a.complexComponents[s][i].intensity;
          break;
      }
    }
  }, a.widths);
  // The last complex component takes the remainder if there is one, otherwise the last simple
  // component. Parameters of 30 and 20 percent leave an intensitySum of 0.5, so the derived
  // intensity is 0.5; the sum itself is not updated with it.
  for (int s = 0; s < spectrumCount; ++s) {
    if (a.complexCount >= 1) {
      a.complexComponents[s][a.complexCount - 1].intensity = 1.0 - a.intensitySum[s];
    } else if (a.componentCount >= 1) {
      a.intensity[s][a.componentCount - 1] = 1.0 - a.intensitySum[s];
    }
  }
}

}  // namespace kestor
