#pragma once

// What the XMP helper may ask of the kernel once its limits are taken: no new privileges, and a
// filter of the system calls it needs, all others failing with EPERM. It cannot start a process
// (the superuser is not held by a zero process limit), open a socket or signal another process;
// a read opens no file at all.

namespace oru::metadata {

// False when the helper must not go on (no-new-privileges refused); a kernel without system-call
// filters leaves the helper with its limits alone.
bool confine(bool writesAFile);

} // namespace oru::metadata
