#pragma once
// The product's names, version, folders and file names and the kind of host, for the shared
// plug-in code, which never spells a product name itself. One store per process, registered by the
// filter instance before anything else starts and held there; everybody else looks it up.

#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::plugin_common {

class PluginConstantsStore
{
public:
    PluginConstantsStore() = default;
    PluginConstantsStore(const PluginConstantsStore&) = delete;
    PluginConstantsStore& operator=(const PluginConstantsStore&) = delete;
    virtual ~PluginConstantsStore();

    virtual text::FastString productName() const = 0;
    virtual text::FastString applicationName() const = 0;
    virtual text::FastString productNameWithoutBlanks() const = 0;
    virtual text::FastString codeName() const = 0;
    virtual text::FastString productAbbreviation() const = 0;
    virtual text::FastString version() const = 0;
    // Below an application-data folder, with leading and trailing '/'.
    virtual text::FastString collectionFolder() const = 0;
    virtual text::FastString collectionConfigFileName() const = 0;
    virtual text::FastString productFolder() const = 0;
    virtual text::FastString windowTitle() const = 0;
    virtual text::FastString configFileName() const = 0;
    virtual text::FastString revision() const = 0;
    virtual text::FastString defaultLanguage() const = 0;
    virtual text::FastString hostAbbreviation() const = 0;
    virtual bool isPhotoshopHost() const = 0;
    virtual bool hostOffersAfterOkChoice() const = 0;
    virtual bool hostShowsDialog() const = 0;
    virtual bool isLightroomHost() const = 0;
    virtual bool isStandalone() const = 0;
    // 976 x 600.
    virtual math::Vec2i minimumWindowSize() const;
    // "Installer"/"Version" of the family's shared configuration; empty (and reported) when unknown.
    virtual text::FastString collectionVersion() const;
    // The same, empty without a report: a build run where it was made has no installer to record it.
    text::FastString installedCollectionVersion() const;
    // The installed family's version or, where none is recorded, the product's own: what the update
    // check and the start screens tell.
    text::FastString collectionVersionOrOwn() const;

    // Registers a store (replacing a live one is reported) or, with an empty pointer, only fetches.
    static util::SharedPtr<PluginConstantsStore>
    setInstance(const util::SharedPtr<PluginConstantsStore>& store);
    // An empty pointer is reported and registers nothing.
    static util::SharedPtr<PluginConstantsStore>
    registerInstance(const util::SharedPtr<PluginConstantsStore>& store);
    // Empty when none is registered or it is gone.
    static util::SharedPtr<PluginConstantsStore> instance();
};

} // namespace oru::plugin_common
