#pragma once
// The 24-megapixel photograph the editor's benchmarks work on.

#include <string>

namespace oru::bench {

// The photograph at `from` scaled to about 24 megapixels, written to `out` as an uncompressed 16-bit
// TIFF with its profile and metadata. Made in a child process, so that neither its memory nor its
// threads are the caller's: call it before the caller starts threads of its own.
bool make24MPTiff(const std::string& from, const std::string& out);

} // namespace oru::bench
