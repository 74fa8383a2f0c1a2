#include "plugin/common/base/PluginConstantsStore.h"

#include "assert/Assert.h"

// The registration and the base's own answers. The application base replaces this file with the
// version that reads the family's shared configuration for collectionVersion.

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
    // Without the shared configuration the version is unknown.
    return text::FastString();
}

util::SharedPtr<PluginConstantsStore>
PluginConstantsStore::setInstance(const util::SharedPtr<PluginConstantsStore>& store)
{
    util::WeakPtr<PluginConstantsStore>& _instance = registeredStore();
    if (store) {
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
