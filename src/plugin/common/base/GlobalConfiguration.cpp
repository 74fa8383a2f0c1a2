#include "plugin/common/base/GlobalConfiguration.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "plugin/common/base/PluginConstantsStore.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

// A configuration file that cannot be read is moved aside rather than overwritten, so that a damaged
// or briefly unreadable file keeps every setting for the user to recover. Empty when it cannot move.
FastString setAside(const FastString& path)
{
    for (int n = 0; n < 100; ++n) {
        const FastString candidate =
            path + ".broken" + (n ? FastString(".") + FastString::fromInt(n) : FastString());
        if (filesystem::exists(candidate))
            continue;
        try {
            filesystem::rename(path, candidate);
            return candidate;
        } catch (const filesystem::FSException& e) {
            ORU_LOG(debug::LogError, "Could not move '%*' aside: %*") % path % e.what();
            return FastString();
        }
    }
    return FastString();
}

} // namespace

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
    // The XML layer also restores a ".tmp" twin left by an interrupted save.
    if (!filesystem::exists(path) && !filesystem::exists(path + ".tmp")) {
        saveAs(path, true);
        return;
    }
    if (load(path))
        return;
    const FastString keptAs = filesystem::isDirectory(path) ? FastString() : setAside(path);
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
