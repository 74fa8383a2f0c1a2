#pragma once

// The bounds every loader holds a file's declared size to before it allocates for its pixels.

#include <cstdint>

namespace oru::imgio {

// A photograph declaring more pixels than this is refused before anything is allocated for it.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 30;
// Decoded sizes up to this always load, whatever the file holds; above it, a loader refuses a file
// too small to encode what it declares (its format says how far one stored byte can expand).
constexpr std::uint64_t kAlwaysLoadable = std::uint64_t(16) << 20;

} // namespace oru::imgio
