#pragma once
// The product configuration file ("Tonvale2.cfg" in the per-user product folder), loaded when it is
// created and written back when it is destroyed. One is registered as the process-wide instance;
// readers lock the weak reference, use their defaults when nothing is alive, and release it at once.

#include "plugin/common/io/Configuration.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class GlobalConfiguration : public Configuration
{
public:
    // The file in the local application-data folder joined with the constants store's product
    // folder. Throws filesystem::FSException when the folder cannot be created.
    GlobalConfiguration();
    // The same for a file at the given path.
    explicit GlobalConfiguration(const text::FastString& path);
    // Saves through a twin; a failure is logged.
    ~GlobalConfiguration() override;

    // Constructs one and registers it.
    static util::SharedPtr<GlobalConfiguration> create();
    // A live configuration passed in becomes the registered one; answers the registered reference.
    static util::WeakPtr<GlobalConfiguration>
    Instance(const util::WeakPtr<GlobalConfiguration>& configuration = util::WeakPtr<GlobalConfiguration>())
    {
        static util::WeakPtr<GlobalConfiguration> registered;
        if (!configuration.expired())
            registered = configuration;
        return registered;
    }
    // "INTERN"/"showDeveloperOptions"; false when no configuration is alive.
    static bool showDeveloperOptions();

    // The path of the product configuration file; creates its folder when missing.
    static text::FastString defaultPath();

private:
    void open(const text::FastString& path);
};

} // namespace oru::plugin_common
