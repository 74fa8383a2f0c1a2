#pragma once

#include "icc/ColorProfile.h"

namespace oru::eos {
struct DisplayMonitorInfo;
}

namespace oru::icc {

// The profile the display publishes, or empty when it has none or it cannot be read.
ColorProfile::Ptr displayColorProfile(const eos::DisplayMonitorInfo& monitor);

} // namespace oru::icc
