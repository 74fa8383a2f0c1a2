#pragma once

// What the XMP helper does for one request, its answer in frames (metadata/XmpFrames.h).

#include "metadata/XmpFrames.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oru::metadata {

class XMPInterface;

// The packet's properties within the bounds, on the toolkit's own tree. A packet the toolkit refuses
// is rebuilt from what it can read; a tree past the bounds is refused whole. The answer names the
// first `namedCuts` properties cut to the bounds (kMaxXmpCuts; a test's own smaller number) and
// counts the rest.
std::string answerRead(const std::string& packet, std::uint64_t namedCuts = kMaxXmpCuts);
// Reads the file's XMP, merges the request's properties into it and writes it back.
std::string answerWrite(const char* path, const std::string& request);
// The request's operations on `xmp` (its namespace frames are learned before); the properties it
// had to leave out whole go to `leftOut` as (name, why).
void applyMerge(XMPInterface& xmp, const std::vector<frames::Frame>& request,
                std::vector<std::pair<std::string, std::string>>* leftOut = nullptr);

} // namespace oru::metadata
