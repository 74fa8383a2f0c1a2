#include "plugin/common/core/GlobalConfiguration.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "plugin/common/core/PluginConstantsStore.h"

namespace oru::plugin_common {

using text::FastString;

FastString GlobalConfiguration::defaultPath()
{
    auto constants = PluginConstantsStore::instance();
    // Without the product's names the path would be the data folder itself.
    if (!ORU_VERIFY(constants))
        throw filesystem::FSException("No plug-in constants store is registered");
    const FastString folder = filesystem::join(eos::localAppDataFolder(), constants->productFolder());
    if (!filesystem::exists(folder))
        filesystem::createDirectories(folder);
    return folder + constants->configFileName();
}

GlobalConfiguration::GlobalConfiguration()
{
    open(defaultPath());
}

GlobalConfiguration::GlobalConfiguration(const FastString& path)
{
    open(path);
}

void GlobalConfiguration::open(const FastString& path)
{
    // The XML layer also restores a ".tmp" twin that an interrupted save of an older version left.
    if (!filesystem::exists(path) && !filesystem::exists(path + ".tmp")) {
        saveAs(path, true);
        return;
    }
    if (load(path))
        return;
    const FastString keptAs = filesystem::isDirectory(path) ? FastString() : setBrokenFileAside(path);
    if (keptAs.empty()) {
        // Never write over a file we could neither read nor move: run on defaults, save nothing.
        ORU_LOG(debug::LogError, "Configuration file '%*' could not be read; running with defaults.") % path;
        return;
    }
    ORU_LOG(debug::LogWarning,
            "Configuration file '%1' could not be read; kept as '%2', defaults are used.") %
        path % keptAs;
    saveAs(path, true);
}

GlobalConfiguration::~GlobalConfiguration()
{
    if (!_name.empty())
        save(true);
}

util::SharedPtr<GlobalConfiguration> GlobalConfiguration::create()
{
    util::SharedPtr<GlobalConfiguration> configuration(new GlobalConfiguration());
    Instance(configuration);
    return configuration;
}

bool GlobalConfiguration::showDeveloperOptions()
{
    auto configuration = Instance().lock();
    return configuration &&
           configuration->getBool(FastString("INTERN"), FastString("showDeveloperOptions"), false);
}

} // namespace oru::plugin_common
