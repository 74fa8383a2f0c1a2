/*
 * Checks how the constants store is registered and where it finds the collection's version. The
 * registration is weak, as its owners decide how long the store lives. The version tests write the
 * family file into the user's and the shared folder of a test::DataHomeScope and ask the same
 * store again after each step.
 */
#include "plugin/common/core/PluginConstantsStore.h"

#include "plugin/common/base/FakeConstantsStore.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace oru::plugin_common {
namespace {

TEST(PluginConstantsStore, RegistrationFollowsTheOwnersLifetime)
{
    EXPECT_FALSE(PluginConstantsStore::instance());
    test::AssertionRecorder asserts;
    util::SharedPtr<PluginConstantsStore> first(new test::FakeConstantsStore);
    // registerInstance() hands back the registered store, so it can be used in one expression.
    EXPECT_EQ(PluginConstantsStore::registerInstance(first).get(), first.get());
    EXPECT_EQ(PluginConstantsStore::instance().get(), first.get());
    EXPECT_EQ(asserts.count(), 0u);

    util::SharedPtr<PluginConstantsStore> second(new test::FakeConstantsStore);
    // The first store is still alive, so replacing it is reported, but the second one is
    // registered all the same.
    PluginConstantsStore::setInstance(second);
    EXPECT_TRUE(asserts.saw("!_instance.lock()"));
    EXPECT_EQ(PluginConstantsStore::instance().get(), second.get());

    asserts.clear();
    // An empty pointer is reported and changes nothing.
    PluginConstantsStore::registerInstance(util::SharedPtr<PluginConstantsStore>());
    EXPECT_TRUE(asserts.saw("newInstance"));
    EXPECT_EQ(PluginConstantsStore::instance().get(), second.get());

    // Once both owners are gone, registering a third store replaces nothing, and so no assertion
    // is expected.
    second.reset();
    first.reset();
    EXPECT_FALSE(PluginConstantsStore::instance());
    asserts.clear();
    util::SharedPtr<PluginConstantsStore> third(new test::FakeConstantsStore);
    PluginConstantsStore::registerInstance(third);
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(third->minimumWindowSize().x, 976);
    EXPECT_EQ(third->minimumWindowSize().y, 600);
}

TEST(PluginConstantsStore, CollectionVersionComesFromTheFamilyFile)
{
    test::DataHomeScope scope;
    test::AssertionRecorder asserts;
    // Without an installer the update check and the start screens tell the product's own version,
    // and report nothing.
    EXPECT_TRUE(scope.store->installedCollectionVersion().empty());
    // Falls back to the product's own version without an assertion, whereas collectionVersion()
    // below has no fallback and reports the missing version.
    EXPECT_EQ(scope.store->collectionVersionOrOwn().toStdString(), "5.0.1.61");
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_TRUE(scope.store->collectionVersion().empty());
    EXPECT_TRUE(asserts.saw("!oruCollectionVersion.empty()"));

    // The user's copy serves when there is no all-users copy; the all-users copy wins over it.
    const std::string file = "/Ferrow/Oru Collection/OruCollection.cfg";
    std::filesystem::create_directories(scope.home + "/Ferrow/Oru Collection");
    std::ofstream(scope.home + file)
        << "<configuration><group name=\"Installer\">"
           "<key name=\"Version\" type=\"string\" value=\"2.1.0\"/></group></configuration>";
    // The store was created before this file existed, so the version cannot have been fixed at
    // construction.
    EXPECT_EQ(scope.store->collectionVersion().toStdString(), "2.1.0");
    EXPECT_EQ(scope.store->collectionVersionOrOwn().toStdString(), "2.1.0");
    std::filesystem::create_directories(scope.shared + "/Ferrow/Oru Collection");
    std::ofstream(scope.shared + file)
        << "<configuration><group name=\"Installer\">"
           "<key name=\"Version\" type=\"string\" value=\"2.2.0\"/></group></configuration>";
    // The user's copy still says 2.1.0, so 2.2.0 can only come from the shared folder.
    EXPECT_EQ(scope.store->collectionVersion().toStdString(), "2.2.0");
}

} // namespace
} // namespace oru::plugin_common
