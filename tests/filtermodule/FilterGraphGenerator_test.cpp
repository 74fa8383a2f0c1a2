/*
 * Checks how the generator connects a list of filter modules and pulls an image through them. The
 * tests wrap a FakeFilter in each module, call createResultImage and compare the recorded source
 * lists with the inputs and results of the other modules. Log lines and recorded assertions show
 * which way a source was resolved or why it was not. Default wiring comes first, then failures,
 * hand-made connection tables and the single-image form.
 */
#include "filtermodule/FilterGraphGenerator.h"

#include "filtermodule/FakeFilter.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::filtermodule;
using oru::test::fake;
using oru::test::FakeFilter;
using text::FastString;

namespace {

// Keeps its own reference to the filter it gives to the model, so a test can still read the
// recorder after the generator has run.
struct Module : plugin_common::PluginFilterModule
{
    Module(const char* id, std::vector<const char*> sources)
        : PluginFilterModule(FilterModuleInfo{FastString(id), FastString(id)}),
          filter(FakeFilter::make(std::move(sources)))
    {
        // With true the model records the source names of the filter, the names that the log lines
        // below report.
        setModel(util::makeShared<FilterModel>(filter, true));
    }
    FakeFilter& f() const { return fake(filter); }
    filtering::FilterReference filter;
};

util::SharedPtr<Module> module(const char* id, std::vector<const char*> sources = {"inputImage"})
{
    return util::makeShared<Module>(id, std::move(sources));
}

imaging::Image::Ptr image(int w, int h)
{
    // There is no image source behind it, only a size; the tests compare pointers and sizes and
    // read no pixels.
    return util::makeShared<imaging::Image>(imaging::ImageSource::Ptr(), math::Recti(math::Vec2i(w, h)));
}

imaging::ImagePyramid::Ptr pyramid(int w, int h)
{
    return imaging::ImagePyramid::fromImage(image(w, h));
}

TEST(FilterGraphGenerator, InputAndImageDataMapFeedOneModule)
{
    // Two sources resolved in two ways: "inputImage" from the input argument, "cpParameterImage"
    // from the map.
    auto m = module("bw", {"inputImage", "cpParameterImage"});
    FilterGraphGenerator generator(FilterModuleList{m});
    auto input = pyramid(40, 30);
    auto cp = pyramid(40, 30);
    test::TestLogWriter log;
    auto result =
        generator.createResultImage(input, math::Vec2i(400, 300), {{FastString("cpParameterImage"), cp}});
    ASSERT_TRUE(result);
    ASSERT_EQ(m->f().pyramidCalls.size(), 1u);
    // The list follows the order in which the filter declared its sources, input in slot 0 and map
    // entry in slot 1.
    EXPECT_EQ(m->f().pyramidCalls[0], (FilterModel::PyramidList{input, cp}));
    EXPECT_EQ(result, m->f().results[0]);
    EXPECT_EQ(log.countContaining(" - Adding 'inputImage' for source inputImage in filter bw"), 1u);
    EXPECT_EQ(log.countContaining(" - Using imageDataMap to resolve source cpParameterImage in filter bw"),
              1u);
    // Two sizes are in play: the sources list reports the 40 x 30 of the pyramid, while the 400 x
    // 300 argument ends up in "originalWidth".
    EXPECT_EQ(log.countContaining("Building sources list for inputImage size 40 x 30."), 1u);
    // The full size reaches the filters before any result is made.
    auto lock = m->filter->lockShared();
    EXPECT_EQ(lock->parameterValues(FastString("originalWidth"))[0], 400.0f);
}

TEST(FilterGraphGenerator, ChainResolvesDepthFirstFromTheTop)
{
    // List order is bottom to top. Without a given root the last module is the root, and each
    // module's "inputImage" is fed by the one before it.
    auto bottom = module("bottom"), middle = module("middle"), top = module("top");
    FilterGraphGenerator generator(FilterModuleList{bottom, middle, top});
    auto input = pyramid(16, 16);
    test::TestLogWriter log;
    auto result = generator.createResultImage(input, math::Vec2i(16, 16), {});
    EXPECT_EQ(log.countContaining("Begin resolving module graph with root filter top"), 1u);
    EXPECT_EQ(log.countContaining(" - Recursively resolve source inputImage in filter top via filter middle"),
              1u);
    EXPECT_EQ(
        log.countContaining(" - Recursively resolve source inputImage in filter middle via filter bottom"),
        1u);
    ASSERT_EQ(bottom->f().pyramidCalls.size(), 1u);
    // From here the pointers are followed up the chain: input into bottom, bottom's result into
    // middle, middle's into top, and top's result is what the caller gets.
    EXPECT_EQ(bottom->f().pyramidCalls[0].at(0), input);
    EXPECT_EQ(middle->f().pyramidCalls.at(0).at(0), bottom->f().results.at(0));
    EXPECT_EQ(top->f().pyramidCalls.at(0).at(0), middle->f().results.at(0));
    EXPECT_EQ(result, top->f().results.at(0));

    // A given root resolves from there and sets no sizes.
    log.clear();
    // Starting at middle leaves top at its single call, while middle goes from one to two.
    generator.createResultImage(input, math::Vec2i(99, 99), {}, middle);
    EXPECT_EQ(log.countContaining("Begin resolving"), 0u);
    EXPECT_EQ(top->f().pyramidCalls.size(), 1u);
    EXPECT_EQ(middle->f().pyramidCalls.size(), 2u);
}

TEST(FilterGraphGenerator, EmptyStackGivesTheInputItself)
{
    // With no modules there is no root, so the input pointer comes back as it is. The braces
    // matter: round brackets around FilterModuleList() would declare a function.
    FilterGraphGenerator generator{FilterModuleList()};
    auto input = pyramid(8, 8);
    test::TestLogWriter log;
    EXPECT_EQ(generator.createResultImage(input, math::Vec2i(8, 8), {}), input);
    EXPECT_EQ(log.countContaining("Begin resolving"), 0u);
    auto single = image(3, 3);
    EXPECT_EQ(generator.createResultImage(single, math::Vec2i(3, 3), FilterGraphGenerator::ImageMap()),
              single);
}

TEST(FilterGraphGenerator, UnresolvedSourceStopsWithoutShiftingSlots)
{
    // In each case top has one source that neither the module below nor the map can supply;
    // missing is the name the error line must give.
    struct Case
    {
        const char* what;
        std::vector<const char*> sources;
        const char* missing;
    } cases[] = {
        // Found in neither table under its exact name.
        {"upper-case input", {"INPUTIMAGE"}, "INPUTIMAGE"},
        // A later source would slide into the missing one's slot.
        {"missing map entry", {"inputImage", "texture", "cpParameterImage"}, "texture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::AssertionRecorder asserts;
        auto bottom = module("bottom");
        auto top = module("top", c.sources);
        FilterGraphGenerator generator(FilterModuleList{bottom, top});
        // Drops whatever building the generator recorded, so the assertion checked below comes
        // from createResultImage.
        asserts.clear();
        test::TestLogWriter log;
        auto result = generator.createResultImage(pyramid(8, 8), math::Vec2i(8, 8),
                                                  {{FastString("cpParameterImage"), pyramid(8, 8)}});
        EXPECT_FALSE(result);
        EXPECT_EQ(log.countContaining(std::string("Can't resolve source ") + c.missing + " for filter top"),
                  1u);
        EXPECT_TRUE(asserts.saw("false"));
        // One missing source is enough: top is never asked for a result, not even with a shorter
        // list.
        EXPECT_TRUE(top->f().pyramidCalls.empty());
    }
}

TEST(FilterGraphGenerator, InputImagePrefixWithoutInputImageIsReported)
{
    test::AssertionRecorder asserts;
    // The check runs in the constructor, so no image is needed. "inputImage1" starts with the
    // prefix, but no source has the exact name "inputImage".
    FilterGraphGenerator generator(FilterModuleList{module("a", {"inputImage1"})});
    EXPECT_TRUE(asserts.saw("!foundAnythingStartingWithInputImage || foundInputImage"));
    asserts.clear();
    FilterGraphGenerator fine(FilterModuleList{module("b", {"inputImage", "inputImage2"})});
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(FilterGraphGenerator, GivenTablesFeedSecondInputsAndCyclesEndInAnError)
{
    auto a = module("a"), b = module("b", {"inputImage", "inputImage2"});
    // A connection maps a module and its source name to the module that feeds it; inputs lists the
    // sources that take the main input. So b gets the input in slot 0 and a's result in slot 1.
    FilterGraphGenerator::Connections connections{{{b, FastString("inputImage2")}, a}};
    FilterGraphGenerator::Inputs inputs{{a, FastString("inputImage")}, {b, FastString("inputImage")}};
    FilterGraphGenerator generator(FilterModuleList{a, b}, connections, inputs, b);
    auto input = pyramid(4, 4);
    ASSERT_TRUE(generator.createResultImage(input, math::Vec2i(4, 4), {}));
    EXPECT_EQ(b->f().pyramidCalls.at(0), (FilterModel::PyramidList{input, a->f().results.at(0)}));

    test::AssertionRecorder asserts;
    auto c = module("c"), d = module("d");
    // c and d feed each other and the inputs table is empty, so following the sources never
    // reaches an image. The call has to end with an empty result and an assertion instead of
    // recursing without end.
    FilterGraphGenerator cyclic(FilterModuleList{c, d},
                                {{{c, FastString("inputImage")}, d}, {{d, FastString("inputImage")}, c}}, {},
                                d);
    EXPECT_FALSE(cyclic.createResultImage(input, math::Vec2i(4, 4), {}));
    EXPECT_TRUE(asserts.saw("false"));
}

TEST(FilterGraphGenerator, SingleImageFormUsesLevelZero)
{
    auto m = module("bw", {"inputImage", "cpParameterImage"});
    FilterGraphGenerator generator(FilterModuleList{m});
    auto input = image(20, 10), cp = image(20, 10);
    // Passing images instead of pyramids selects the other overload, which calls createImageSource
    // directly: imageCalls gets one entry and pyramidCalls stays empty.
    auto result =
        generator.createResultImage(input, math::Vec2i(20, 10), {{FastString("cpParameterImage"), cp}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), math::Vec2i(20, 10));
    EXPECT_TRUE(m->f().pyramidCalls.empty());
    ASSERT_EQ(m->f().imageCalls.size(), 1u);
    EXPECT_EQ(m->f().imageCalls[0], (FilterModel::ImageList{input, cp}));
}

} // namespace
