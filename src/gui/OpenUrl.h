#pragma once
// Opening a web page or a file with the desktop's default program.

#include "text/FastString.h"

namespace oru::gui {

// Starts "xdg-open" with the URL as its one argument, never through a shell. Only http, https and
// file URLs are opened; with isFile the text is a path and becomes a file URL. True when the
// program could be started.
bool openUrl(const text::FastString& url, bool isFile);

// The argument openUrl hands over, or the empty text when it refuses the URL.
text::FastString openUrlArgument(const text::FastString& url, bool isFile);

} // namespace oru::gui
