#pragma once
// What the benchmark programs share: their command line and the photographs they work on.

#include <string>

namespace oru::bench {

// Takes the options every program knows (--photo=FILE) out of argv, then lets the benchmark library
// read its own. Gives -1 when the program is to run; else the exit status it ends with at once:
// 0 after -h or --help (the usage, ownOptions and the library's options on standard output), 2 for
// a wrong option (named on standard error with the usage). ownOptions lists, one per line, the
// options the caller has taken out of argv before; it may be null.
int initialize(int* argc, char** argv, const char* ownOptions = nullptr);

// The photograph given with --photo=FILE; else the file of that name among the shared photographs
// beside the clone, when they are there; else the sample photograph of the tree of that name, or
// its Kite.jpg.
std::string photo(const char* name);

} // namespace oru::bench
