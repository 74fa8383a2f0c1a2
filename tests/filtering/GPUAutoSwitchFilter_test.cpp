/*
 * Checks the filter that wraps a CPU and a GPU twin: how the graphics capabilities are judged, how
 * parameters and handles are passed to both twins, and what the global and local switches do. The
 * capability decision and the global switch are static state shared by all such filters, so the
 * fixture resets them around each test. Tests install a renderer that reports chosen capability
 * bits, create the filter, and then look at usesGPU, the twins' counters and the log. The last two
 * tests cover owners and locks that change while the global switch is running.
 */
#include "filtering/GPUAutoSwitchFilter.h"

#include "GraphTestFilters.h"
#include "gpu/CapabilityRenderer.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::test;

namespace {

using CapabilityRenderer = oru::test::CapabilityRenderer;

// The system bits the capability test looks at; cases remove single bits from this full set.
constexpr int AllSystem = gpu::Renderer::FrameBufferObjectBit | gpu::Renderer::FragmentShaderBit |
                          gpu::Renderer::TextureFloatFilteringBit;
constexpr int AllTexture = gpu::Renderer::TextureFloatFormat | gpu::Renderer::RGBA16F_RenderTarget;

class GPUAutoSwitchFilterTest : public ::testing::Test
{
protected:
    void SetUp() override { GPUAutoSwitchFilter::resetSwitchesForTesting(); }
    void TearDown() override
    {
        // The renderer is global as well. It is removed before the reset, so the next test starts
        // with neither a renderer nor a decision.
        gpu::detail::setGlobalRenderer({});
        GPUAutoSwitchFilter::resetSwitchesForTesting();
    }
    static void installRenderer(int systemInfo, int textureCaps)
    {
        gpu::detail::setGlobalRenderer(util::SharedPtr<gpu::Renderer>(new CapabilityRenderer(systemInfo, textureCaps)));
    }

    // The twins are members, so tests can inspect them directly. Both have the same sources, as
    // the wrapper shows one set of inputs for the two.
    FilterReference cpu = makeGraphFilter({"src", "mask"});
    FilterReference gpu = makeGraphFilter({"src", "mask"});
    FilterReference makeSwitch()
    {
        return (new GPUAutoSwitchFilter(cpu, gpu, false))->sharedFromThis();
    }
    static GPUAutoSwitchFilter* get(const FilterReference& ref)
    {
        return static_cast<GPUAutoSwitchFilter*>(ref->unsafeGet());
    }
};

} // namespace

TEST_F(GPUAutoSwitchFilterTest, CapabilityTestDecidesOnceWithItsReasons)
{
    struct Case
    {
        int systemInfo, textureCaps;
        bool requiresOpenGL3, available;
        const char* reasons; // the line after the decision, if any
    };
    // The second case lacks the render target format and the third the framebuffer bit. The last
    // two both lack float filtering, which counts only when OpenGL 3 is required: unavailable in
    // the fourth case, available in the fifth.
    const Case cases[] = {
        {AllSystem, AllTexture, true, true, nullptr},
        {AllSystem, gpu::Renderer::TextureFloatFormat, false, false,
         "TextureFloatBit: 1, FragmentShaderBit: 1, FrameBufferObjectBit: 1, RGBA16F_RenderTarget: 0"},
        {gpu::Renderer::FragmentShaderBit, AllTexture, false, false,
         "TextureFloatBit: 1, FragmentShaderBit: 1, FrameBufferObjectBit: 0, RGBA16F_RenderTarget: 1"},
        {AllSystem & ~gpu::Renderer::TextureFloatFilteringBit, AllTexture, true, false,
         "Application requires OpenGL3 compatible hardware which was not found."},
        {AllSystem & ~gpu::Renderer::TextureFloatFilteringBit, AllTexture, false, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.systemInfo * 1000 + c.textureCaps);
        // The decision is made once and kept, so without this reset the later cases would see the
        // first case's result. The requirement and the renderer have to be set before the first
        // query.
        GPUAutoSwitchFilter::resetSwitchesForTesting();
        GPUAutoSwitchFilter::setRequiresOpenGL3(c.requiresOpenGL3);
        installRenderer(c.systemInfo, c.textureCaps);
        // Created after the setup, so its texts are the decision's own lines: one, or two when a
        // reason follows.
        LogRecorder log;
        EXPECT_EQ(GPUAutoSwitchFilter::isGPUFilteringAvailable(), c.available);
        auto texts = log.texts();
        ASSERT_EQ(texts.size(), c.reasons ? 2u : 1u);
        EXPECT_EQ(texts[0], std::string("GPUAutoSwitchFilter decided that GPU filtering is ") +
                                (c.available ? "available." : "unavailable."));
        if (c.reasons) {
            EXPECT_EQ(texts[1], c.reasons);
        }
        EXPECT_EQ(log.count("GPUAutoSwitchFilter decided", debug::LogInfo), 1);

        // Decided once: a better renderer later changes nothing.
        installRenderer(AllSystem, AllTexture);
        EXPECT_EQ(GPUAutoSwitchFilter::isGPUFilteringAvailable(), c.available);
        // The second query is answered from the stored decision and logs nothing further.
        EXPECT_EQ(log.texts().size(), texts.size());

        auto f = makeSwitch();
        EXPECT_EQ(get(f)->usesGPU(), c.available);
    }
}

TEST_F(GPUAutoSwitchFilterTest, WithoutRendererTheTestStaysPending)
{
    // Without a renderer the answer is no, but it is not stored. That is why the same question can
    // be answered with yes after a renderer arrives.
    EXPECT_FALSE(GPUAutoSwitchFilter::isGPUFilteringAvailable());
    auto f = makeSwitch();
    EXPECT_FALSE(get(f)->usesGPU());
    installRenderer(AllSystem, AllTexture);
    EXPECT_TRUE(GPUAutoSwitchFilter::isGPUFilteringAvailable());
}

TEST_F(GPUAutoSwitchFilterTest, MirrorsTheTwinsAndFeedsBoth)
{
    installRenderer(AllSystem, AllTexture);
    auto f = makeSwitch();
    GPUAutoSwitchFilter* s = get(f);
    EXPECT_TRUE(s->usesGPU());
    // The wrapper's sources, parameters and handle limit come from the twins, not from
    // declarations of its own.
    EXPECT_EQ(s->sourceCount(), 2u);
    EXPECT_EQ(s->getSourceName(1), text::FastString("mask"));
    EXPECT_EQ(s->getParameterCount(), 2);
    EXPECT_EQ(s->getHandleParameterCount(), 1);
    EXPECT_EQ(s->maxHandleCount(), 4u);
    {
        auto locked = f->lock();
        locked->setParameter("gain", 0.25f);
        const uint64_t id = locked->addHandle();
        locked->setHandleParameter(id, "radius", 3.0f);
    }
    // Both twins must hold the values, including the one not in use, so that a later switch shows
    // the same settings. The handle is looked up by the twin's own first id, not by the id the
    // wrapper returned.
    for (const FilterReference& twin : {cpu, gpu}) {
        Filter* t = twin->unsafeGet();
        EXPECT_EQ(t->parameterValues("gain")[0], 0.25f);
        ASSERT_EQ(t->handleCount(), 1u);
        EXPECT_EQ(t->getHandleParameter(*t->handleIds().begin(), "radius")->values[0], 3.0f);
    }

    // The result comes from the twin in use; both see the same inputs.
    graphFilter(gpu)->shrink = 1;
    auto in0 = makeInput({30, 20}), in1 = makeInput({30, 20});
    auto result = f->lockShared()->createImageSource({in0->getLevel(0), in1->getLevel(0)});
    ASSERT_TRUE(result);
    // The GPU twin takes one pixel off each side, so 29 x 19 from 30 x 20 identifies it as the
    // producer. The CPU twin has created nothing.
    EXPECT_EQ(result->size(), math::Vec2i(29, 19));
    EXPECT_EQ(graphFilter(cpu)->created, 0);
}

TEST_F(GPUAutoSwitchFilterTest, GlobalSwitchMovesEveryFilterAndRefusesOnWhileUnavailable)
{
    installRenderer(AllSystem, AllTexture);
    auto a = makeSwitch();
    // A second filter with separate twins, to show that the global switch reaches more than one.
    auto b = (new GPUAutoSwitchFilter(makeGraphFilter(), makeGraphFilter(), true))->sharedFromThis();
    auto input = makeInput({30, 20});
    auto shown = a->lockShared()->createImageSource({input->getLevel(0), input->getLevel(0)});
    // Kept to compare with the version after the switch; a higher one tells viewers of this image
    // that its content has changed.
    const uint64_t version = shown->source()->version();
    ASSERT_TRUE(get(a)->usesGPU() && get(b)->usesGPU());

    LogRecorder log;
    GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    EXPECT_FALSE(GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
    EXPECT_FALSE(get(a)->usesGPU());
    EXPECT_FALSE(get(b)->usesGPU());
    EXPECT_EQ(log.count("GPU filtering switched off globally by user settings.", debug::LogDebug), 1);
    // One line for each of the two filters that moved.
    EXPECT_EQ(log.count("to CPU version", debug::LogDebug), 2);
    // The displayed result now shows the CPU twin's output under a higher version.
    EXPECT_GT(shown->source()->version(), version);

    // Unavailable from now on: switching on is refused and nothing moves.
    GPUAutoSwitchFilter::resetGPUFilteringAvailability();
    // The capability answer is no after the reset, so the request is refused: the global flag
    // stays off and no filter logs a move.
    GPUAutoSwitchFilter::setGlobalGPUFiltering(true);
    EXPECT_FALSE(GPUAutoSwitchFilter::isGlobalGPUFilteringOn());
    EXPECT_FALSE(get(a)->usesGPU());
    EXPECT_EQ(log.count("to GPU version"), 0);

    // The local switch ignores the global one but not the capability test.
    get(a)->setLocalGPUFiltering(true);
    EXPECT_FALSE(get(a)->usesGPU());
}

TEST_F(GPUAutoSwitchFilterTest, ResettingAnUntestedAvailabilityIsReported)
{
    oru::test::AssertionRecorder asserts;
    // The fixture has reset everything and no capability query was made, so there is no positive
    // decision to take back.
    GPUAutoSwitchFilter::resetGPUFilteringAvailability();
    EXPECT_TRUE(asserts.saw("s_testGPUFilteringAvailability == false"));
}

// The switch may hold the last reference to a filter; dropping it must not relock the registry.
TEST_F(GPUAutoSwitchFilterTest, GlobalSwitchMayDropTheLastReference)
{
    installRenderer(AllSystem, AllTexture);
    FilterReference owner = makeSwitch();
    // Observes the filter's record without keeping it alive.
    util::WeakPtr<FilterSelfReference> watch(owner);
    auto input = makeInput({16, 16});
    auto shown = owner->lockShared()->createImageSource({input->getLevel(0), input->getLevel(0)});
    // Re-pointing the shown result computes the CPU twin, which lets the owner go meanwhile.
    graphFilter(cpu)->onCreate = [&] { owner.reset(); };
    GPUAutoSwitchFilter::setGlobalGPUFiltering(false);
    // The owner was released while the switch was running, so the switch's own reference was the
    // last one. It has to be gone by the time the switch returns.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(graphFilter(cpu)->created, 1);
}

// A thread that holds a filter makes another switch filter before it lets go, as a render does
// while the settings dialog switches: the switch waits for the filter without holding the
// registry, so both finish.
TEST_F(GPUAutoSwitchFilterTest, GlobalSwitchWaitsForAHeldFilterWithoutBlockingItsHolder)
{
    installRenderer(AllSystem, AllTexture);
    FilterReference held = makeSwitch();
    // The first promise tells the main thread that the filter is locked, the second tells the
    // holder that the switch has been launched. This puts the lock ahead of the switch every time.
    std::promise<void> holding, switchStarted;
    std::thread holder([&] {
        // Held until the thread ends, so the switch cannot finish with this filter before the new
        // one below has been made.
        util::SharedPtr<Filter> reading = held->lockShared();
        holding.set_value();
        switchStarted.get_future().wait();
        // The switch has set the new value once it waits for the held filter's lock (bounded).
        for (int ms = 0; ms < 30000 && held->lockCount() < 2; ++ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Creating a switch filter needs the registry. If the switch kept the registry while
        // waiting for the held filter, this line would wait for the switch and the switch for this
        // thread.
        FilterReference more = (new GPUAutoSwitchFilter(makeGraphFilter({"src"}), makeGraphFilter({"src"}), false))
                                   ->sharedFromThis();
        EXPECT_FALSE(get(more)->usesGPU()) << "made after the switch began: reads the new value";
    });
    holding.get_future().wait();
    // Runs on a thread of its own, so that the main thread can watch the time.
    std::future<void> switched = std::async(std::launch::async, [] { GPUAutoSwitchFilter::setGlobalGPUFiltering(false); });
    switchStarted.set_value();
    if (switched.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Deadlocked: neither thread can be joined, so end here with a word rather than hang.
        std::fprintf(stderr, "the global GPU switch and a filter's holder wait for each other\n");
        // Ends the process without running destructors: that of the async future would wait for
        // the stuck switch, and that of the unjoined thread would call terminate.
        std::_Exit(1);
    }
    holder.join();
    // Once the holder let go, the switch went on to move the held filter too.
    EXPECT_FALSE(get(held)->usesGPU());
}
