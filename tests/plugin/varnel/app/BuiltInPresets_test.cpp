// The presets shipped in the resource folder: each one reads back into the product's one filter
// module without an unknown name, differs from the start state, and carries "All" and one of the
// product's own tags, so the tag list offers it.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/base/FakeApplicationController.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "plugin/varnel/app/FilterModuleSerializer.h"
#include "plugin/varnel/app/VarnelFilterModuleManager.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace oru::varnel {
namespace {

using text::FastString;

TEST(BuiltInPresets, EveryPresetReadsIntoTheProductsModuleUnderAProductTag)
{
    const char* resources = std::getenv("ORU_RESOURCES");
    ASSERT_TRUE(resources) << "ORU_RESOURCES names the source resource folder";
    util::SharedPtr<oru::test::NullController> controller(new oru::test::NullController);
    controller->filterModuleManager = util::SharedPtr<filtermodule::FilterModuleManager>(new VarnelFilterModuleManager);
    plugin_common::ApplicationController::setInstance(controller);
    FilterModuleSerializer serializer;
    const FastString start =
        serializer.serializeModuleList({controller->filterModuleManager->createFilterModule(FastString("VarnelFilter"))},
                                       false)
            ->toXmlDocument()
            .toString();

    const std::set<std::string> productTags{"Classic", "Modern", "Vintage"};
    std::set<std::string> names, tagsSeen;
    const plugin_common::ConfigurationList presets =
        plugin_common::loadPresetFolder(FastString(resources) + FastString("/presets"));
    EXPECT_GE(presets.size(), 6u);
    for (const auto& configuration : presets) {
        const std::string file = configuration->name().toStdString();
        oru::test::AssertionRecorder checks;
        const auto modules = serializer.deserializeModuleList(configuration, false);
        ASSERT_EQ(modules.size(), 1u) << file;
        EXPECT_EQ(checks.count(), 0u) << file << ": " << (checks.count() ? checks.texts().front() : std::string());
        EXPECT_NE(serializer.serializeModuleList(modules, false)->toXmlDocument().toString(), start) << file;

        const FastString name = configuration->getString(FastString("general"), FastString("name"), FastString());
        EXPECT_FALSE(name.empty()) << file;
        EXPECT_TRUE(names.insert(name.toStdString()).second) << "two presets named " << name.toStdString();
        // "All" lists only the presets that name it; each built-in one is there and under one theme.
        const auto tags = configuration->getStringArray(FastString("general"), FastString("tags"), {});
        ASSERT_EQ(tags.size(), 2u) << file;
        EXPECT_EQ(tags.front(), FastString("All")) << file;
        EXPECT_TRUE(productTags.count(tags.back().toStdString())) << file;
        tagsSeen.insert(tags.back().toStdString());
    }
    EXPECT_EQ(tagsSeen, productTags);
    plugin_common::ApplicationController::setInstance({});
}

} // namespace
} // namespace oru::varnel
