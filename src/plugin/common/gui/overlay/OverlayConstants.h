#pragma once
// Constants the overlay views share, defined once so that their files can be compiled together.

namespace oru::plugin_common {

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2 * kPi;
// The smallest relative step of a double: lengths below it count as zero.
inline constexpr double kTiny = 2.220446049250313e-16;

} // namespace oru::plugin_common
