#pragma once
// The file-list block that the clipboard keeps (a 20-byte header, then UTF-16 names each ended by a
// NUL, and one more NUL), and the file-URL rules that the clipboard and drags share.

#include "text/FastString.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

// The local path of a string in a file list: a file URI (file:///p, file://localhost/p, file:/p,
// percent-escapes decoded) gives its path; any other string is a path already. Empty when the string
// names no local file (a URI of another host or scheme).
text::FastString localPathOf(const text::FastString& entry);

// The block of a list of files; entries that name no local file are left out.
std::vector<std::uint8_t> buildDropFiles(const std::vector<text::FastString>& files);
// The names of a block (wide or 8-bit, as its header says), each cut to 259 units as the system's
// query does; empty for a malformed block.
std::vector<text::FastString> parseDropFiles(const std::uint8_t* block, std::size_t size);

// A path as the file URL that drop targets hand to widgets: "file://" before an absolute path,
// "file:///" before any other, nothing else changed; an empty path stays empty.
text::FastString fileUrlOf(const text::FastString& path);
// A path as a URI for other programs (text/uri-list): absolute, percent-encoded.
text::FastString encodedFileUri(const text::FastString& path);
// The lines of a text/uri-list (CR LF or LF separated, "#" comments skipped).
std::vector<text::FastString> splitUriList(const std::string& list);

} // namespace oru::gui
