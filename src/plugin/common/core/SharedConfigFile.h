#pragma once
// The configuration that the product family shares ("OruCollection.cfg" in the family folder
// "/Ferrow/Oru Collection/"), opened for one operation: read-only, or written back when released.
// It holds the update-check state and the consent to send usage data, so an all-users copy serves
// only when nobody but root or this user can change it and this user may write it; otherwise the
// user's own copy under the local application-data folder does, and only that one is ever created.

#include "plugin/common/io/Configuration.h"

namespace oru::plugin_common {

class SharedConfigFile : public Configuration
{
public:
    enum Mode
    {
        ReadOnly = 0,
        WriteBack = 1,
    };

    // Never throws: a missing or unreadable file gives an empty configuration. In write-back mode
    // missing folders and the file are created; a file that does not load is kept aside under a
    // new name (and reported) before an empty one takes its place. Without a registered constants
    // store the configuration stays empty and is never written.
    explicit SharedConfigFile(int mode);
    // In write-back mode saves through a temporary twin.
    ~SharedConfigFile() override;

    int mode() const { return _mode; }

private:
    int _mode;
};

// Rewrites settings that older versions stored as integers into the names the options pages use
// ("def_preview_mode", "def_zoom_state", "def_backgroundColorMode", "def_appearance",
// "action_after_ok"); in memory only, saving is the owner's business. Null does nothing.
void upgradeConfiguration(Configuration* configuration);

} // namespace oru::plugin_common
