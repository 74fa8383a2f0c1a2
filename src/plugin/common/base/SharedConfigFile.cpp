/*
 * Settles at construction which family configuration file to use and writes it back at destruction
 * in WriteBack mode. _name links the two ends: while it is empty, the destructor saves nothing.
 */
#include "plugin/common/base/SharedConfigFile.h"

#include "eos/AppFolders.h"
#include "filesystem/FSOperations.h"
#include "plugin/common/base/PluginConstantsStore.h"

namespace oru::plugin_common {

using text::FastString;

SharedConfigFile::SharedConfigFile(int mode) : _mode(mode)
{
    auto constants = PluginConstantsStore::instance();
    if (!constants)
        return;
    const FastString relative =
        filesystem::join(constants->collectionFolder(), constants->collectionConfigFileName());
    const FastString shared = filesystem::join(eos::commonAppDataFolder(), relative);
    const FastString local = filesystem::join(eos::localAppDataFolder(), relative);
    // With neither copy present this yields the per-user path, so a new file starts there.
    const FastString path = filesystem::exists(shared) ? shared : local;
    // A file that cannot be read is never written over: the name stays empty.
    if (!filesystem::exists(path))
        _name = path;
    else
        load(path);
}

SharedConfigFile::~SharedConfigFile()
{
    if (_mode != WriteBack || _name.empty())
        return;
    // An exception leaving a destructor would end the process, so a failure to create the folder
    // is swallowed.
    try {
        filesystem::createDirectories(filesystem::parentPath(_name));
    } catch (const std::exception&) {
        // save() reports the failure.
    }
    save(true);
}

} // namespace oru::plugin_common
