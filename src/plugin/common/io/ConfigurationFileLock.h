#pragma once
// Changing a few keys of a configuration file that others write too: the file is read again under
// an exclusive lock on a sibling lock file, only the given keys change, and it is saved through a
// temporary twin before the lock is let go. A change someone made since the caller last read the
// file is therefore kept, which a whole-file save of an older copy would revert.

#include "text/FastString.h"

#include <functional>

namespace oru::plugin_common {

class Configuration;

class ConfigurationFileLock
{
public:
    // Waits a short while for the lock on "<path>.lock" (made 0600, links not followed); isLocked
    // tells whether it was had, isHeldElsewhere whether someone kept it all that time.
    explicit ConfigurationFileLock(const text::FastString& path);
    ~ConfigurationFileLock();
    ConfigurationFileLock(const ConfigurationFileLock&) = delete;
    ConfigurationFileLock& operator=(const ConfigurationFileLock&) = delete;

    bool isLocked() const { return _fd >= 0; }
    bool isHeldElsewhere() const { return _heldElsewhere; }

private:
    int _fd = -1;
    bool _heldElsewhere = false;
};

// Loads the file (a missing one starts empty), applies the change and saves. A file that exists
// but does not load, or whose lock someone keeps, is left alone and the answer is false.
bool updateConfigurationFile(const text::FastString& path, const std::function<void(Configuration&)>& change);

} // namespace oru::plugin_common
