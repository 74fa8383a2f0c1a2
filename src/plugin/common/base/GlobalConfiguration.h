#pragma once
// The product's global configuration file, reached through a weak singleton. Declared here as far
// as the filter-module layer needs it; the application base implements its file handling.

#include "plugin/common/base/Configuration.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class GlobalConfiguration : public Configuration
{
public:
    using Configuration::Configuration;

    // Empty when none is registered or it is gone.
    static util::WeakPtr<GlobalConfiguration> instance() { return slot(); }
    static void setInstance(const util::SharedPtr<GlobalConfiguration>& configuration)
    {
        slot() = configuration;
    }

private:
    static util::WeakPtr<GlobalConfiguration>& slot()
    {
        static util::WeakPtr<GlobalConfiguration> instance;
        return instance;
    }
};

} // namespace oru::plugin_common
