#pragma once
// The product's constants store inside the host: fixed names, folders and file names, and the two
// host facts of the most recent filter instance.

#include <cstdint>

#include "plugin/common/core/PluginConstantsStore.h"

namespace oru::varnel {

class BasePluginConstantsStore : public plugin_common::PluginConstantsStore
{
public:
    BasePluginConstantsStore() = default;
    ~BasePluginConstantsStore() override;

    text::FastString productName() const override;
    // The product's label (software tag, image loading).
    text::FastString applicationName() const override;
    text::FastString productNameWithoutBlanks() const override;
    text::FastString codeName() const override;
    text::FastString productAbbreviation() const override;
    text::FastString version() const override;
    text::FastString collectionFolder() const override;
    text::FastString collectionConfigFileName() const override;
    text::FastString productFolder() const override;
    text::FastString windowTitle() const override;
    text::FastString configFileName() const override;
    text::FastString revision() const override;
    text::FastString defaultLanguage() const override;
    text::FastString hostAbbreviation() const override;
    // A plug-in of the image editor.
    bool isPhotoshopHost() const override;
    // The host is the image editor proper (descriptor parameters, signature, alternate layouts).
    bool hostOffersAfterOkChoice() const override;
    // The current run shows the editor.
    bool hostShowsDialog() const override;
    bool isLightroomHost() const override;
    bool isStandalone() const override;

    // The licence agreement's version.
    std::int32_t eulaVersion() const { return 0; }
};

} // namespace oru::varnel
