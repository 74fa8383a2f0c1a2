#pragma once

// Programs this one starts for a person: the desktop's opener of an address or a file, a program
// named to run.

#include <sys/types.h>

namespace oru::eos {

// posix_spawnp of `argv` (argv[0] looked up in PATH when it holds no slash) with this process's
// environment. The child inherits standard input, output and error only: every other descriptor is
// closed before the exec, also one that a library opened without close-on-exec (a std::ifstream
// cannot ask for it). 0, or an errno value.
int spawnWithStandardStreams(pid_t* pid, char* const argv[]);

} // namespace oru::eos
