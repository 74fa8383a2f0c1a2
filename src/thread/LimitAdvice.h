#pragma once

#include <string>

namespace oru::thread {

// What to tell a person when the system refused a thread or process: the limit that leaves the
// least room now, to be raised ("is the process limit (ulimit -u) of 12 too low? raise it", or the
// control group's pids.max), or both kinds when neither is measured here.
std::string processLimitAdvice();

} // namespace oru::thread
