/*
 * Checks a filter that wraps an inner graph: values set on the outer filter must reach the inner
 * filters, and result images must follow changes to that graph. Tests build the wrapper through a
 * shared reference and change settings under its exclusive lock. They then look at the inner
 * filters through lock-free access. Result images carry a proxy as their source, and the proxy
 * embeds the image that is currently shown. Graph changes made under the lock are queued and
 * applied to living results when the lock is released, so checks inside and after a locked block
 * expect different states.
 */
#include "filtering/CombinedFilter.h"
#include "filtering/CombinedFilterProxy.h"

#include "GraphTestFilters.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::test;
using imaging::ImagePyramid;

namespace {

// input 0 -> first -> second; either inner filter can be bypassed.
class TwoStage : public CombinedFilter
{
public:
    // The member initialisers of first and second run before this body, so both filters already
    // exist when they are connected.
    TwoStage() : CombinedFilter(4, false)
    {
        addSource("image");
        connectToInput(first, "src", 0);
        connectFilters(second, "src", first);
        setOutputFilter(second);
    }
    FilterReference first = makeGraphFilter();
    FilterReference second = makeGraphFilter();
};

FilterReference makeTwoStage()
{
    // The new object is handed straight to shared ownership. A caller must keep the returned
    // reference for as long as it uses a raw pointer taken from it.
    return (new TwoStage)->sharedFromThis();
}

// Gives direct access without taking the filter's lock. The cast is unchecked, so the reference
// must come from makeTwoStage.
TwoStage* twoStage(const FilterReference& ref)
{
    return static_cast<TwoStage*>(ref->unsafeGet());
}

const float* innerValues(const FilterReference& ref, const char* name)
{
    return ref->unsafeGet()->parameterValues(name);
}

// The cast is unchecked: only images made by a combined filter may be passed. The returned pointer
// doesn't keep the proxy alive, so the image has to be held while it is used.
CombinedFilterProxy* proxyOf(const imaging::Image::Ptr& image)
{
    return static_cast<CombinedFilterProxy*>(image->source().get());
}

// Scales all four slots whatever the parameter's component count. For a two-component parameter
// only the first two results matter: times(-1) turns 0.5, 0.25 into -0.5, -0.25.
CombinedFilter::Modifier times(float f)
{
    return CombinedFilter::Modifier([f](const CombinedFilter::Values& v) {
        return CombinedFilter::Values{v[0] * f, v[1] * f, v[2] * f, v[3] * f};
    });
}

} // namespace

TEST(CombinedFilter, ForwardsParametersByNameThroughEachModifier)
{
    oru::test::AssertionRecorder asserts;
    LogRecorder log;
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    c->forwardParameter("gain", c->first);
    c->forwardParameter("gain", c->second, "", times(2));
    EXPECT_EQ(asserts.count(), 0u); // the modifier came with a later forward
    // Here the modifier comes with the very first forward of "amount", the one that declares the
    // outer parameter, and this is reported. The forward is still set up, as the values checked
    // below show.
    c->forwardParameter("amount", c->second, "pair", times(-1));
    EXPECT_TRUE(asserts.saw("dst_pi && !mod"));
    // Neither the outer nor the inner filter gains anything from a name the inner filter lacks;
    // the failure shows up as both a log record and an assertion.
    c->forwardParameter("missing", c->first);
    EXPECT_EQ(log.count("Trying to forward filter parameter 'missing' to 'missing'."), 1);
    EXPECT_TRUE(asserts.saw("false"));

    // Declared once each, from the first inner filter, with its current value as default.
    ASSERT_EQ(c->getParameterCount(), 2);
    EXPECT_EQ(c->parameterInfo("amount")->components, 2);
    EXPECT_EQ(c->parameterInfo("gain")->defaultValue[0], 1.0f);
    EXPECT_FALSE(c->hasParameter("missing"));

    {
        // The block releases the exclusive lock before the inner values are read without one.
        auto locked = ref->lock();
        locked->setParameter("gain", 3.0f);
        locked->setParameter("amount", 0.5f, 0.25f);
    }
    EXPECT_EQ(innerValues(c->first, "gain")[0], 3.0f);
    // One outer value fans out: 3 arrives unchanged at first and as 3 * 2 = 6 at second.
    EXPECT_EQ(innerValues(c->second, "gain")[0], 6.0f);
    EXPECT_EQ(innerValues(c->second, "pair")[0], -0.5f);
    EXPECT_EQ(innerValues(c->second, "pair")[1], -0.25f);
    EXPECT_EQ(innerValues(c->first, "pair")[0], 1.0f); // not forwarded there
}

TEST(CombinedFilter, HandlesAndTheirParametersReachTheInnerFilter)
{
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    c->forwardHandleParameter("radius", c->second, "", CombinedFilter::Modifier());
    ASSERT_TRUE(c->hasHandleParameter("radius"));
    uint64_t id = 0;
    {
        auto locked = ref->lock();
        id = locked->addHandle();
        locked->setHandleParameter(id, "radius", 4.0f);
    }
    Filter* inner = c->second->unsafeGet();
    ASSERT_EQ(inner->handleCount(), 1u);
    // The inner filter's own id is looked up because the outer id isn't assumed to be valid there.
    const uint64_t innerId = *inner->handleIds().begin();
    EXPECT_EQ(inner->getHandleParameter(innerId, "radius")->values[0], 4.0f);
    // The handle parameter was forwarded to second alone, so first gets no handle.
    EXPECT_EQ(c->first->unsafeGet()->handleCount(), 0u);

    // The temporary lock lives until the end of this statement, so it is already released when the
    // inner count is read.
    ref->lock()->removeHandle(id);
    EXPECT_EQ(inner->handleCount(), 0u);
}

TEST(CombinedFilter, ResultProxiesFollowTheInnerGraph)
{
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    // With equal input and output sizes, the source can stand in for second once it is bypassed.
    graphFilter(c->second)->shrink = 0;
    auto input = makeInput({120, 90});
    imaging::Image::Ptr result = ref->lockShared()->createImageSource({input->getLevel(0)});
    ASSERT_TRUE(result);
    CombinedFilterProxy* proxy = proxyOf(result);
    // Holding the old image keeps its address from being reused, which makes the later pointer
    // comparison meaningful.
    const imaging::Image::Ptr shownBefore = proxy->embeddedImage();
    const uint64_t versionBefore = proxy->version();
    // The proxy's version is its embedded source's version plus a delta. The casts keep the sign
    // of a negative delta, and unsigned wraparound turns the addition into a subtraction: 10 with
    // -3 gives 7.
    EXPECT_EQ(shownBefore->source()->version() + uint64_t(int64_t(proxy->deltaVersion())), versionBefore);

    // Bypassing the output filter re-points the proxy once the exclusive lock goes.
    {
        auto locked = ref->lock();
        static_cast<CombinedFilter*>(locked.get())->setFilterEnabled(c->second, false);
        // The change is only queued while the lock is held, so the proxy must still show the old
        // image.
        EXPECT_EQ(proxy->embeddedImage().get(), shownBefore.get());
    }
    const imaging::Image::Ptr shownAfter = proxy->embeddedImage();
    EXPECT_NE(shownAfter.get(), shownBefore.get());
    // The newly embedded source has its own version count, which could be lower than the old one.
    // The delta has to make up for that so the proxy's version never falls and users notice the
    // change.
    EXPECT_GT(proxy->version(), versionBefore);
    EXPECT_EQ(shownAfter->source()->version() + uint64_t(int64_t(proxy->deltaVersion())), proxy->version());
    // The bypassed filter's place is taken by the first inner filter's result.
    EXPECT_EQ(static_cast<FilterImageSource*>(shownAfter->source().get())->filterReference().get(), c->first.get());

    // An inner filter's change outdates the proxy through its embedded source.
    const uint64_t v = proxy->version();
    // No rebuild of the outer graph is involved: first is locked and changed directly, and the
    // higher version has to come up through the embedded source.
    c->first->lock()->setParameter("gain", 2.0f);
    EXPECT_GT(proxy->version(), v);
}

TEST(CombinedFilter, DroppedResultsLeaveGroupsThatRebuildsSkip)
{
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    auto input = makeInput({40, 30});
    // The returned image is dropped at once, so the group it leaves behind has no living result.
    ref->lockShared()->createImageSource({input->getLevel(0)});
    EXPECT_EQ(c->proxyGroupCount(), 1u);
    const int created = graphFilter(c->second)->created;
    {
        auto locked = ref->lock();
        static_cast<CombinedFilter*>(locked.get())->setFilterEnabled(c->first, false);
    }
    // An unchanged count shows that the unlock evaluated nothing for the dead group. The group
    // itself is still counted afterwards.
    EXPECT_EQ(graphFilter(c->second)->created, created);
    EXPECT_EQ(c->proxyGroupCount(), 1u);
}

// A change is applied to the results on the next exclusive unlock; results made after the change
// already show it and must not be evaluated again. Older results still follow it.
TEST(CombinedFilter, ResultsMadeAfterAChangeAreNotRebuiltForIt)
{
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    auto input = makeInput({40, 30});
    imaging::Image::Ptr older = ref->lockShared()->createImageSource({input->getLevel(0)});
    EXPECT_EQ(graphFilter(c->second)->created, 1);
    const imaging::Image::Ptr olderShown = proxyOf(older)->embeddedImage();

    // Declared outside the block so that it is still alive when the unlock runs the rebuild. A
    // dropped result would be skipped anyway, and the count below would prove nothing.
    imaging::Image::Ptr newer;
    {
        auto locked = ref->lock();
        static_cast<CombinedFilter*>(locked.get())->setFilterEnabled(c->first, false);
        // Made while the change is still queued: it already shows the bypass.
        newer = locked->createImageSource({input->getLevel(0)});
    }
    // The exclusive unlock runs the queued rebuild: only the older group is evaluated again.
    EXPECT_EQ(graphFilter(c->second)->created, 3);
    // The three creations are one for older, one for newer and one for rebuilding older; a fourth
    // would mean newer was evaluated again.
    EXPECT_EQ(c->proxyGroupCount(), 2u);
    EXPECT_NE(proxyOf(older)->embeddedImage().get(), olderShown.get());
}

TEST(CombinedFilter, PassThroughShowsTheInputLevelByLevel)
{
    oru::test::AssertionRecorder asserts;
    auto ref = makeTwoStage();
    TwoStage* c = twoStage(ref);
    graphFilter(c->first)->shrink = 0;
    // A full pyramid 4 x 4, 2 x 2, 1 x 1
    ImagePyramid::ImageList levels{makeInput({4, 4})->getLevel(0), makeInput({2, 2})->getLevel(0),
                                   makeInput({1, 1})->getLevel(0)};
    auto input = ImagePyramid::fromLevels(levels);

    // Set before any result exists, so the proxies start out in pass-through and no rebuild is
    // needed.
    c->setPassThroughSource(0);
    ImagePyramid::Ptr result = ref->lockShared()->createResultImagePyramid({input});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->levelCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        CombinedFilterProxy* proxy = proxyOf(result->getLevel(i));
        // Pointer equality shows that each level is the caller's own image and not a copy. The
        // inner graph's image is still kept beside it in result().
        EXPECT_EQ(proxy->embeddedImage().get(), levels[size_t(i)].get());
        ASSERT_TRUE(proxy->result());
        EXPECT_EQ(static_cast<FilterImageSource*>(proxy->result()->source().get())->filterReference().get(),
                  c->second.get());
    }
    const std::vector<math::Vec2i> sizes{math::Vec2i(4, 4), math::Vec2i(4, 4)};
    // Source 0 is the pass-through source and also feeds first; nothing uses source 1.
    EXPECT_TRUE(c->usesSource(*c, sizes, 0));
    EXPECT_FALSE(c->usesSource(*c, sizes, 1));

    // Ending the pass-through shows the inner result again.
    {
        auto locked = ref->lock();
        // A source index of -1 turns pass-through off. The unlock then updates the existing
        // proxies, so the same result pyramid is checked again without being recreated.
        static_cast<CombinedFilter*>(locked.get())->setPassThroughSource(-1);
    }
    CombinedFilterProxy* top = proxyOf(result->getLevel(0));
    EXPECT_FALSE(top->result());
    EXPECT_EQ(static_cast<FilterImageSource*>(top->embeddedImage()->source().get())->filterReference().get(),
              c->second.get());
    EXPECT_EQ(asserts.count(), 0u);
}
