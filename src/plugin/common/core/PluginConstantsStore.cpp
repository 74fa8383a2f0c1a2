/*
 * Keeps one process-wide weak reference to the registered store and reads the family's installed
 * version from the shared configuration. Registering and looking up both go through setInstance();
 * only a non-empty pointer changes the reference. Whoever registers the store must keep holding
 * it, or lookups come back empty. SharedConfigFile finds its path through instance(), so reading
 * the version needs a registered store first.
 */
#include "plugin/common/core/PluginConstantsStore.h"

#include "assert/Assert.h"
#include "plugin/common/core/SharedConfigFile.h"

namespace oru::plugin_common {

namespace {

util::WeakPtr<PluginConstantsStore>& registeredStore()
{
    static util::WeakPtr<PluginConstantsStore> _instance;
    return _instance;
}

} // namespace

PluginConstantsStore::~PluginConstantsStore() = default;

math::Vec2i PluginConstantsStore::minimumWindowSize() const
{
    return math::Vec2i(976, 600);
}

text::FastString PluginConstantsStore::collectionVersion() const
{
    const text::FastString oruCollectionVersion = installedCollectionVersion();
    ORU_ASSERT(!oruCollectionVersion.empty());
    return oruCollectionVersion;
}

text::FastString PluginConstantsStore::installedCollectionVersion() const
{
    SharedConfigFile collection(SharedConfigFile::ReadOnly);
    return collection.getString(text::FastString("Installer"), text::FastString("Version"), text::FastString());
}

text::FastString PluginConstantsStore::collectionVersionOrOwn() const
{
    // With no version recorded this falls back to version() and, unlike collectionVersion(),
    // reports nothing.
    const text::FastString installed = installedCollectionVersion();
    return installed.empty() ? version() : installed;
}

util::SharedPtr<PluginConstantsStore>
PluginConstantsStore::setInstance(const util::SharedPtr<PluginConstantsStore>& store)
{
    util::WeakPtr<PluginConstantsStore>& _instance = registeredStore();
    if (store) {
        // Checked before the assignment: afterwards lock() would find the new store itself.
        ORU_ASSERT(!_instance.lock());
        _instance = store;
    }
    return _instance.lock();
}

util::SharedPtr<PluginConstantsStore>
PluginConstantsStore::registerInstance(const util::SharedPtr<PluginConstantsStore>& newInstance)
{
    ORU_ASSERT(newInstance);
    return setInstance(newInstance);
}

util::SharedPtr<PluginConstantsStore> PluginConstantsStore::instance()
{
    return setInstance(util::SharedPtr<PluginConstantsStore>());
}

} // namespace oru::plugin_common
