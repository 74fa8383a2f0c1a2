#pragma once

// Small questions about the machine, the user and other running copies of the program.

#include "text/FastString.h"

#include <string>

namespace oru::eos {

// True when this process is the first instance of the application on `settingsFolder` (or became it
// before); the lock is held for the life of the process. Two instances on one settings folder never
// both run, whatever runtime folders they were given, and no other user can take the lock: it is the
// folder itself when only this user may read it, and the marker file in the folder, which must be a
// regular file of this user's. Without a settings folder the marker is in the user's private runtime
// folder. False when another instance holds the lock, and also when it cannot be taken at all (the
// marker is a link, a folder, another user's, or cannot be opened or created): then `refusal` gets
// the reason, naming the file; it stays empty when another instance holds the lock.
bool isUniqueAppInstance(const text::FastString& identifier, const text::FastString& settingsFolder = {},
                         std::string* refusal = nullptr);
// True when another process holds the lock of this identifier. Raising its window is the
// windowing layer's job once it has the peer.
bool activateOtherInstance(const text::FastString& identifier, const text::FastString& settingsFolder = {});
// The marker file of an identifier, in the runtime folder (empty when this user has no private
// one) or in the settings folder; characters other than letters, digits, '.', '-' and '_' become
// '_', so an identifier never reaches outside the folder.
std::string uniqueAppMarkerPath(const text::FastString& identifier);
std::string uniqueAppMarkerPath(const text::FastString& identifier, const text::FastString& settingsFolder);

std::string platformName();
// The distribution's name and the kernel release; empty when neither is known.
std::string osVersionName();
// Kernel major x 1000 + minor (6.1 gives 6001); 0 when unknown.
int osVersionNumber();
std::string userName();
// From the user's locale (LC_ALL, LC_MESSAGES, LANG); empty for the C locale or on failure.
std::string countryName();
std::string countryCode();
std::string languageName();
std::string languageCode();
bool isWow64();

// Opens an absolute file or an http(s) address with the desktop's handler and waits for it; an
// executable file is run itself with the parameters as its arguments. Nothing goes through a
// shell and nothing is expanded. False when nothing could be started.
bool shellExecuteAndWait(const text::FastString& file, const text::FastString& parameters);

} // namespace oru::eos
