#pragma once
// The configuration that the product family shares ("OruCollection.cfg" in the family folder): the
// all-users copy when one exists, else the user's own. Read-only, or written back when released.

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

    // Without a registered constants store the configuration stays empty and is never written.
    explicit SharedConfigFile(int mode);
    ~SharedConfigFile() override;

private:
    int _mode;
};

} // namespace oru::plugin_common
