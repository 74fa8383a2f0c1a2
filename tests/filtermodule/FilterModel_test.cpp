/*
 * Checks the model that stands between a filter and its user interface: recorded source names,
 * creation of results, the image size, and typed parameters built from what the filter declares.
 * Most tests put a FilterModel on a FakeFilter, change a value on one side and read the other side
 * through filterValue or the recorder. Values flow from model to filter; handle changes travel the
 * other way as a signal. That signal waits until the filter's lock is released, which is why
 * several locks sit in blocks of their own.
 */
#include "filtermodule/FilterModel.h"

#include "filtermodule/FakeFilter.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <string>

namespace filter_model_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::filtermodule;
using oru::test::fake;
using oru::test::FakeFilter;
using text::FastString;

namespace {

std::string str(const FastString& s)
{
    return std::string(s.c_str());
}

// Reads component k of the value stored in the filter itself, not the model's copy. The shared
// lock lasts until the function returns.
float filterValue(const filtering::FilterReference& f, const char* name, int k = 0)
{
    auto lock = f->lockShared();
    return lock->parameterValues(FastString(name))[k];
}

TEST(FilterModel, RecordsSourceNamesInOrder)
{
    auto f = FakeFilter::make({"inputImage", "cpParameterImage"});
    FilterModel model(f, true);
    ASSERT_EQ(model.sourceNameCount(), 2u);
    EXPECT_EQ(str(model.getSourceName(0)), "inputImage");
    EXPECT_EQ(str(model.getSourceName(1)), "cpParameterImage");

    FilterModel unnamed(f, false);
    EXPECT_EQ(unnamed.sourceNameCount(), 0u);
    // Without recorded names only the count is checked.
    test::AssertionRecorder asserts;
    auto in = util::makeShared<imaging::Image>(imaging::ImageSource::Ptr(), math::Recti(math::Vec2i(5, 4)));
    // Two images for two declared sources, so the count check passes even though no names were
    // recorded.
    auto out = unnamed.createImageSource({in, in});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), math::Vec2i(5, 4));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(FilterModel, MismatchedSourcesAreReportedAndPassedOn)
{
    auto f = FakeFilter::make({"inputImage", "cpParameterImage"});
    FilterModel model(f, true);
    test::AssertionRecorder asserts;
    auto in = util::makeShared<imaging::Image>(imaging::ImageSource::Ptr(), math::Recti(math::Vec2i(5, 4)));
    // One image for two sources: the mismatch is asserted, yet the filter is still called with the
    // short list and its result is returned.
    EXPECT_TRUE(model.createImageSource({in}));
    EXPECT_TRUE(asserts.saw("sources.size() == lock->sourceCount()"));
    ASSERT_EQ(fake(f).imageCalls.size(), 1u);
    EXPECT_EQ(fake(f).imageCalls[0].size(), 1u);

    // With no filter there is nothing to pass the call on to, so the result is empty and the
    // assertion names the missing member.
    FilterModel none(filtering::FilterReference(), true);
    EXPECT_FALSE(none.createResultImagePyramid({}));
    EXPECT_TRUE(asserts.saw("_filter"));
}

TEST(FilterModel, SetImageSizeWritesOnlyDeclaredParameters)
{
    auto f = FakeFilter::make();
    FilterModel model(f, true);
    // The filter declares "originalWidth" but no "originalHeight", so 4000 is written and 3000 is
    // dropped without adding a parameter.
    model.setImageSize(math::Vec2i(4000, 3000));
    EXPECT_EQ(filterValue(f, "originalWidth"), 4000.0f);
    {
        auto lock = f->lockShared();
        EXPECT_FALSE(lock->hasParameter(FastString("originalHeight")));
    }

    test::TestLogWriter log;
    // This filter has neither size parameter. The model must find that out without a failed
    // lookup, which would log "Parameter not found", and without changing anything.
    auto bare = FakeFilter::make({"inputImage"}, false);
    FilterModel bareModel(bare, true);
    bareModel.setImageSize(math::Vec2i(10, 10));
    EXPECT_EQ(log.countContaining("Parameter not found"), 0u);
    EXPECT_TRUE(fake(bare).changes.empty());
}

TEST(FilterModel, FloatParameterForwardsEachNewValueOnce)
{
    auto f = FakeFilter::make();
    FilterModel model(f, true);
    // Start value, upper limit and default text come from the filter's declaration of "gain" (1, 2
    // and "1"); only the display name and auxiliary text come from the caller.
    auto* p = parameterCast<float>(
        model.addFilterParameter(FastString("gain"), FastString("Gain"), FastString("aux")));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->typedValue().value(), 1.0f);
    EXPECT_EQ(str(p->description().displayName), "Gain");
    EXPECT_EQ(str(p->description().auxText), "aux");
    EXPECT_EQ(p->description().maxValue[0], 2.0f);
    EXPECT_EQ(str(p->description().defaultValueAsString), "1");

    p->typedValue().set(1.5f);
    EXPECT_EQ(fake(f).changes.size(), 1u);
    EXPECT_EQ(filterValue(f, "gain"), 1.5f);
    // Setting the value it already has must not reach the filter again, so the count stays at 1.
    p->typedValue().set(1.5f);
    EXPECT_EQ(fake(f).changes.size(), 1u);
    // One way only: a change made on the filter does not reach the model.
    {
        auto lock = f->lock();
        lock->setParameter(FastString("gain"), 0.5f);
    }
    EXPECT_EQ(p->typedValue().value(), 1.5f);
}

TEST(FilterModel, IntegralAndVectorParameters)
{
    auto f = FakeFilter::make();
    FilterModel model(f, true);

    // An integral parameter with range 0 to 3 becomes an int with one entry per whole value, 3 - 0
    // + 1 = 4, whose texts are the numbers themselves.
    auto* mode = parameterCast<int>(model.addFilterParameter(FastString("mode"), FastString(), FastString()));
    ASSERT_TRUE(mode);
    const auto& entries = mode->description().entries;
    ASSERT_EQ(entries.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(str(entries[k].text), std::to_string(k));
    EXPECT_EQ(mode->typedValue().value(), 2);
    mode->typedValue().set(3);
    // The filter stores floats, so the int 3 arrives as 3.0.
    EXPECT_EQ(filterValue(f, "mode"), 3.0f);

    using Vec2 = math::GenVec<float, 2>;
    auto* pair =
        parameterCast<Vec2>(model.addFilterParameter(FastString("pair"), FastString(), FastString()));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->typedValue().value(), Vec2(1.0f, 0.5f));
    // One set call has to carry both components over, so each is read back by its index.
    pair->typedValue().set(Vec2(0.25f, 1.75f));
    EXPECT_EQ(filterValue(f, "pair", 0), 0.25f);
    EXPECT_EQ(filterValue(f, "pair", 1), 1.75f);

    using Vec3 = math::GenVec<float, 3>;
    auto* triple =
        parameterCast<Vec3>(model.addFilterParameter(FastString("triple"), FastString(), FastString()));
    ASSERT_TRUE(triple);
    EXPECT_EQ(triple->typedValue().value(), Vec3(1.0f, 0.5f, 0.25f));
    // The default text of a vector joins its components with colons.
    EXPECT_EQ(str(triple->description().defaultValueAsString), "1:0.5:0.25");
    triple->typedValue().set(Vec3(0.25f, 1.75f, 2.0f));
    EXPECT_EQ(filterValue(f, "triple", 2), 2.0f);
}

TEST(FilterModel, UnsupportedFilterParametersGiveNull)
{
    // Pairs a parameter that can't be added with the condition text of the one assertion it must
    // raise.
    struct Case
    {
        const char* name;
        const char* assertion;
    } cases[] = {
        {"missing", "pidx >= 0"},
        {"flags", "false"}, // an integral pair
    };
    auto f = FakeFilter::make();
    FilterModel model(f, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AssertionRecorder asserts;
        test::TestLogWriter log;
        EXPECT_EQ(model.addFilterParameter(FastString(c.name), FastString(), FastString()), nullptr);
        EXPECT_EQ(asserts.count(), 1u);
        // The quotes are part of the search, so "false" matches only as the whole condition and
        // not as a word inside a longer one.
        EXPECT_NE(asserts.texts().at(0).find(std::string("\"") + c.assertion + "\""), std::string::npos);
        // A refused parameter leaves no entry behind in the model.
        EXPECT_FALSE(model.hasParameter(FastString(c.name)));
    }
    test::TestLogWriter log;
    model.addFilterParameter(FastString("missing"), FastString(), FastString());
    EXPECT_EQ(log.countContaining("Parameter not found: missing"), 1u);
}

TEST(FilterModel, IntegerParameterByName)
{
    auto f = FakeFilter::make();
    {
        // Written before the model exists, so the integer parameter has to start from the filter's
        // current value. 1.75 is cut to 1; rounding would give 2.
        auto lock = f->lock();
        lock->setParameter(FastString("gain"), 1.75f);
    }
    FilterModel model(f, true);
    // Unlike addFilterParameter, this call takes its description from the caller. The default is
    // not set here, yet it reads 1 below, the converted current value.
    ParameterDescription d;
    d.displayName = FastString("Gain steps");
    auto* p = model.addIntegerParameter(FastString("gain"), d);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->typedValue().value(), 1);
    EXPECT_EQ(p->description().defaultValue[0], 1.0f);
    p->typedValue().set(0);
    EXPECT_EQ(filterValue(f, "gain"), 0.0f);
}

TEST(FilterModel, HandleChangesReachTheModelUntilItGoes)
{
    auto f = FakeFilter::make();
    int changed = 0;
    {
        // The block ends the model's life while f and the counter go on.
        FilterModel model(f, true);
        model.changed.connect([&] { ++changed; });
        uint64_t id = 0;
        {
            auto lock = f->lock();
            id = lock->addHandle();
            EXPECT_EQ(changed, 0); // queued until the lock goes
        }
        EXPECT_EQ(changed, 1);
        {
            auto lock = f->lock();
            lock->setHandleParameter(id, FastString("radius"), 0.5f);
        }
        EXPECT_EQ(changed, 2);
    }
    // The filter outlives the model: its signals must not reach the dead model.
    auto lock = f->lock();
    lock->addHandle();
    // Releasing the lock sends out the queued handle signal. The count stays at 2 because the
    // model that passed it on has disconnected.
    lock.reset();
    EXPECT_EQ(changed, 2);
}

} // namespace

} // namespace filter_model_test
