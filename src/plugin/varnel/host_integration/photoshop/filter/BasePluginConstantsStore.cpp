/*
 * Answers the shared code's questions about product and host. Names, version, revision and host
 * facts are forwarded to free functions, while folders, configuration file names and the default
 * language are literals here. The store keeps no copy of a host fact, so each question is put to
 * those functions anew.
 */
#include "plugin/varnel/host_integration/photoshop/filter/BasePluginConstantsStore.h"

#include "plugin/varnel/host_integration/photoshop/filter/ProductIdentity.h"

namespace oru::varnel {

using text::FastString;

BasePluginConstantsStore::~BasePluginConstantsStore() = default;

FastString BasePluginConstantsStore::productName() const
{
    // Qualified, because the bare name would find this member function and recurse without end.
    return varnel::productName();
}
FastString BasePluginConstantsStore::applicationName() const
{
    return varnel::productName();
}
FastString BasePluginConstantsStore::productNameWithoutBlanks() const
{
    return productNameNoBlanks();
}
FastString BasePluginConstantsStore::codeName() const
{
    return productCodeName();
}
FastString BasePluginConstantsStore::productAbbreviation() const
{
    return varnel::productAbbreviation();
}
FastString BasePluginConstantsStore::version() const
{
    return productVersion();
}
FastString BasePluginConstantsStore::collectionFolder() const
{
    return FastString("/Ferrow/Oru Collection/");
}
FastString BasePluginConstantsStore::collectionConfigFileName() const
{
    return FastString("OruCollection.cfg");
}
FastString BasePluginConstantsStore::productFolder() const
{
    return FastString("/Ferrow/Tonvale 2/");
}
FastString BasePluginConstantsStore::windowTitle() const
{
    return varnel::productName();
}
FastString BasePluginConstantsStore::configFileName() const
{
    return FastString("Tonvale2.cfg");
}
FastString BasePluginConstantsStore::revision() const
{
    return productRevision();
}
FastString BasePluginConstantsStore::defaultLanguage() const
{
    return FastString("en");
}
FastString BasePluginConstantsStore::hostAbbreviation() const
{
    return hostCode();
}
bool BasePluginConstantsStore::isPhotoshopHost() const
{
    return isPhotoshopPlugin();
}
bool BasePluginConstantsStore::hostOffersAfterOkChoice() const
{
    // Not the same question as isPhotoshopHost(): this fact is set by the PhotoshopVarnel
    // constructor from its _isPhotoshopHost.
    return hostIsPhotoshop();
}
bool BasePluginConstantsStore::hostShowsDialog() const
{
    // Set by the same constructor as the negation of runsWithoutDialog(), before it creates this
    // store.
    return dialogRequested();
}
bool BasePluginConstantsStore::isLightroomHost() const
{
    return isLightroomPlugin();
}
bool BasePluginConstantsStore::isStandalone() const
{
    return varnel::isStandalone();
}

} // namespace oru::varnel
