#pragma once

// What the XMP helper may ask of the kernel once its limits are taken: no new privileges, and a
// filter of the system calls it needs, all others failing with EPERM. It cannot start a process
// (the superuser is not held by a zero process limit), open a socket or signal another process;
// a read opens no file at all. A write may make, rename, remove, write and truncate files only in
// the folder of the file it writes into and below it (the callers give it a folder of the write's
// own, holding the file alone, for the toolkit's temporary files beside it; a file named
// /proc/self/fd/N/NAME is in the folder its caller handed it as descriptor N), where the kernel has
// Landlock (truncating from its version 3), and change no file's mode or owner anywhere; what it
// may read stays as the filter has it.

#include <string>

namespace oru::metadata {

// `written`: the file a write merges into, empty for a read. False when the helper must not go on
// (no-new-privileges or a restriction the kernel offers refused); a kernel without system-call
// filters or Landlock leaves the helper with what it has of them.
bool confine(const std::string& written);

} // namespace oru::metadata
