#pragma once
#include <cstdint>

namespace oru::sync {

// The system's id of the calling thread (never 0).
uint32_t currentThreadId();

} // namespace oru::sync
