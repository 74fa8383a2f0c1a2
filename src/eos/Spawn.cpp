#include "eos/Spawn.h"

#include <spawn.h>

extern char** environ;

namespace oru::eos {

int spawnWithStandardStreams(pid_t* pid, char* const argv[])
{
    posix_spawn_file_actions_t actions;
    if (const int error = posix_spawn_file_actions_init(&actions))
        return error;
    // Closed in the child between its fork and the exec, where only async-signal-safe calls may
    // run: the C library uses close_range where the kernel has it, else the list in /proc/self/fd.
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (error == 0)
        error = ::posix_spawnp(pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

} // namespace oru::eos
