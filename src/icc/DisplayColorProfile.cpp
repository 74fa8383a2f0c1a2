/*
 * Reads the profile bytes a monitor publishes and parses them, leaving out the parse when there
 * are none.
 */
#include "icc/DisplayColorProfile.h"

#include "eos/DisplayMonitorInfo.h"

namespace oru::icc {

ColorProfile::Ptr displayColorProfile(const eos::DisplayMonitorInfo& monitor)
{
    const std::vector<uint8_t> bytes = monitor.colorProfileData();
    if (bytes.empty())
        return ColorProfile::Ptr();
    return ColorProfile::fromMemory(bytes.data(), bytes.size());
}

} // namespace oru::icc
