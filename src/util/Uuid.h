#pragma once

#include <string>

namespace oru::util {

// A new random identifier (version 4, RFC 4122 variant) in its 36-character text form,
// e.g. "1b4e28ba-2fa1-41d2-883f-0016d3cca427". Every call uses a freshly seeded generator.
std::string createUuidString();

}  // namespace oru::util
