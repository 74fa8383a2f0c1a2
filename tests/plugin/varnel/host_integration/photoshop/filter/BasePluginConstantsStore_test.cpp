/*
 * Pins the constants that the store hands out, its view of two host flags held outside it, and the
 * rule that one store is registered at a time. The flags and the registration outlive a single
 * store object, so each test that touches them puts them back before it ends.
 */
#include "plugin/varnel/host_integration/photoshop/filter/BasePluginConstantsStore.h"

#include <gtest/gtest.h>

#include "plugin/varnel/host_integration/photoshop/filter/ProductIdentity.h"
#include "util/AssertionRecorder.h"

namespace oru::test {
namespace {

using plugin_common::PluginConstantsStore;
using varnel::BasePluginConstantsStore;

TEST(BasePluginConstantsStore, ProductIdentity)
{
    BasePluginConstantsStore store;
    EXPECT_EQ(store.productName(), "Tonvale 2");
    EXPECT_EQ(store.applicationName(), store.productName());
    EXPECT_EQ(store.windowTitle(), store.productName());
    EXPECT_EQ(store.productNameWithoutBlanks(), "Tonvale2");
    EXPECT_EQ(store.codeName(), "varnel");
    EXPECT_EQ(store.productAbbreviation(), "tvl2");
    EXPECT_EQ(store.version(), "5.0.1.61");
    EXPECT_EQ(store.revision(), "61");
    EXPECT_EQ(store.collectionFolder(), "/Ferrow/Oru Collection/");
    EXPECT_EQ(store.collectionConfigFileName(), "OruCollection.cfg");
    EXPECT_EQ(store.productFolder(), "/Ferrow/Tonvale 2/");
    EXPECT_EQ(store.configFileName(), "Tonvale2.cfg");
    EXPECT_EQ(store.defaultLanguage(), "en");
    EXPECT_EQ(store.hostAbbreviation(), "ps");
    EXPECT_EQ(store.eulaVersion(), 0);
    // Holds without setHostIsPhotoshop() being called here; that flag shows in
    // hostOffersAfterOkChoice() instead.
    EXPECT_TRUE(store.isPhotoshopHost());
    EXPECT_FALSE(store.isLightroomHost());
    EXPECT_FALSE(store.isStandalone());
    EXPECT_EQ(store.minimumWindowSize(), math::Vec2i(976, 600));
    EXPECT_EQ(varnel::pluginIdentifier(), "com.ferrow.tvl2.ps");
}

TEST(BasePluginConstantsStore, HostFactsFollowTheLatestInstance)
{
    BasePluginConstantsStore store;
    EXPECT_FALSE(store.hostOffersAfterOkChoice());
    EXPECT_FALSE(store.hostShowsDialog());
    // Set after the store was built, so the getters must read the flags when called, not copy them
    // in the constructor.
    varnel::setHostIsPhotoshop(true);
    varnel::setDialogRequested(true);
    EXPECT_TRUE(store.hostOffersAfterOkChoice());
    EXPECT_TRUE(store.hostShowsDialog());
    varnel::setDialogRequested(false);
    EXPECT_FALSE(store.hostShowsDialog());
    // The flag would otherwise stay set for later tests, and the first checks above expect it to
    // start false.
    varnel::setHostIsPhotoshop(false);
}

TEST(BasePluginConstantsStore, OneStoreRegisteredAtATime)
{
    util::SharedPtr<PluginConstantsStore> first(new BasePluginConstantsStore);
    PluginConstantsStore::registerInstance(first);
    EXPECT_EQ(PluginConstantsStore::instance().get(), first.get());
    // Created after the first registration, so the count below covers only the second one, made
    // while the first store is still alive.
    AssertionRecorder asserts;
    util::SharedPtr<PluginConstantsStore> second(new BasePluginConstantsStore);
    PluginConstantsStore::registerInstance(second);
    EXPECT_EQ(asserts.countOf("\"!_instance.lock()\""), 1u);
    first.reset();
    second.reset();
    // The registration lapses with the last strong reference.
    EXPECT_FALSE(PluginConstantsStore::instance());
}

} // namespace
} // namespace oru::test
