#pragma once
// Splitting a command line of paths as the program's instances hand them over.

#include "text/FastString.h"

#include <vector>

namespace oru::eos {

// Blanks separate the parts, double quotes group a part with blanks, a backslash before a blank or
// a quote makes it literal; the quotes go and empty parts are dropped.
std::vector<text::FastString> splitCommandLine(const text::FastString& text);

} // namespace oru::eos
