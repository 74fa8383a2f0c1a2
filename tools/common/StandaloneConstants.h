#pragma once
// The product's constants for the tools that run the editor on their own, outside a host: the
// names, folders and file names the product uses, with a stand-alone host.

#include "plugin/common/core/PluginConstantsStore.h"

namespace oru::tools {

struct StandaloneConstants : plugin_common::PluginConstantsStore
{
    text::FastString productName() const override { return "Tonvale 2"; }
    text::FastString applicationName() const override { return "Tonvale 2"; }
    text::FastString productNameWithoutBlanks() const override { return "Tonvale2"; }
    text::FastString codeName() const override { return "varnel"; }
    text::FastString productAbbreviation() const override { return "tvl2"; }
    text::FastString version() const override { return "2.0.0"; }
    text::FastString collectionFolder() const override { return "/Ferrow/Oru Collection/"; }
    text::FastString collectionConfigFileName() const override { return "OruCollection.cfg"; }
    text::FastString productFolder() const override { return "/Ferrow/Tonvale 2/"; }
    text::FastString windowTitle() const override { return "Tonvale 2"; }
    text::FastString configFileName() const override { return "Tonvale2.cfg"; }
    text::FastString revision() const override { return "0"; }
    text::FastString defaultLanguage() const override { return "en"; }
    text::FastString hostAbbreviation() const override { return "sa"; }
    bool isPhotoshopHost() const override { return false; }
    bool hostOffersAfterOkChoice() const override { return false; }
    bool hostShowsDialog() const override { return true; }
    bool isLightroomHost() const override { return false; }
    bool isStandalone() const override { return true; }
};

} // namespace oru::tools
