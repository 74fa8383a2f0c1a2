#pragma once
// Opening a web page or a file with the desktop's default program (in its safe form).

#include "text/FastString.h"
#include "util/Function.h"

namespace oru::gui {

// Starts the opener ("xdg-open") with one argument, by an argument vector and never through a
// shell. Only http and https addresses and existing local files are opened: with isFile the text is
// a path (relative ones from the working folder) or a file URL; without it the text is an http(s)
// address, or a file URL of an existing file. Files are handed over as percent-encoded "file://"
// URIs. True when the opener could be started; false for a refused text, nothing being logged but
// a warning.
bool openUrl(const text::FastString& url, bool isFile);

// The argument openUrl hands over, or the empty text when it refuses the URL.
text::FastString openUrlArgument(const text::FastString& url, bool isFile);

// Told the address that no browser took: the opener is missing or could not be started, or it ended
// with a failure status (no browser to hand it to). Runs on the caller's thread for the first, on a
// background thread for the second; an empty handler tells nobody. Refused texts are not reported.
using UrlFailureHandler = util::Function1<void, const text::FastString&>;
void setUrlFailureHandler(const UrlFailureHandler& handler);

// The program openUrl starts, looked up in PATH; "xdg-open" unless a test set another. Empty
// restores the default.
void setUrlOpener(const text::FastString& program);
text::FastString urlOpener();

} // namespace oru::gui
