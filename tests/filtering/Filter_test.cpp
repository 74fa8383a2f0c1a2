/*
 * Checks how a filter's locks, queued change signals, handles and parameter copies behave, and how
 * changes travel to the image sources made from it. A small filter with two parameters and two
 * handle parameters records the calls it receives, and its sources make tasks that count
 * notifications. Changes are queued on the filter and sent when the last lock is released by a
 * writer, so tests put locks in inner blocks and look at the counters afterwards. Tests with
 * threads use the lock count to tell when another thread has arrived at the lock.
 */
#include "filtering/Filter.h"
#include "filtering/FilterImageSource.h"

#include "assert/Assert.h"
#include "support/FutexWait.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::filtering;

namespace {

// Stands in for real work and counts the two kinds of notification apart: an explicit invalidation
// and a filter change.
class CountingTask : public FilterTask
{
public:
    explicit CountingTask(FilterImageSource* s) : FilterTask(s) {}
    void invalidate() override { ++invalidations; }
    void onChanged() override { ++changes; }
    int invalidations = 0;
    int changes = 0;
};

// Output of the test filter: the size of its first source, halved when "half" is set.
class TestSource : public FilterImageSource
{
public:
    TestSource(const FilterReference& f, math::Vec2i size) : FilterImageSource(f, size, imaging::PfRGB16) {}
    imaging::TileLayout tileLayout() const override
    {
        return imaging::TileLayout(size(), math::Vec2i(256, 256), math::Vec2i(0, 0), size());
    }
    FilterTask::Ptr createTask(const FilterTaskInfo&) override { return FilterTask::Ptr(new CountingTask(this)); }
};

class TestFilter : public Filter
{
public:
    // levelsUntilFixed is the number of the createImageSource call, counted from 0, from which the
    // output size stops changing. The default of 1000 lies beyond what these tests reach.
    explicit TestFilter(uint64_t maxHandles = 0, int levelsUntilFixed = 1000) : Filter(maxHandles, true),
        _fixedFrom(levelsUntilFixed)
    {
        addSource("src");
        const float lo[2] = {0, 0}, hi[2] = {2, 2}, def[2] = {1, 1};
        // Indices follow the order of adding: gain is 0 and pair is 1. Handle parameters are
        // numbered separately, radius 0 and weight 1. The tests use these numbers directly.
        _gain = addParameter("gain", 1, def, lo, hi);
        addParameter("pair", 2, def, lo, hi);
        addHandleParameter("radius", 1, def, lo, hi);
        addHandleParameter("weight", 2, def, lo, hi);
    }

    imaging::Image::Ptr createImageSource(const ImageList& sources) override
    {
        ++created;
        // Without sources the size is 64 x 64. Otherwise the first source decides and must not be
        // null, while later entries are not looked at.
        math::Vec2i size = sources.empty() ? math::Vec2i(64, 64) : sources[0]->size();
        // The counter is compared before it is raised. With _fixedFrom 3, calls 0 to 2 follow the
        // source size and call 3 repeats the size of call 2.
        if (level++ >= _fixedFrom)
            size = lastSize;
        lastSize = size;
        // Taking the self pointer hands the source to shared ownership and registers it with the
        // filter, so that it hears about changes.
        auto source = (new TestSource(selfReference(), size))->selfPointer();
        return imaging::Image::create(source);
    }

    void onHandleParameterChanged(uint64_t id, int32_t pidx) override
    {
        // Records the call first and then passes it on, so the filter's own handling still takes
        // place.
        handleParameterCalls.push_back({id, pidx});
        Filter::onHandleParameterChanged(id, pidx);
    }

    int32_t _gain;
    int created = 0;
    int level = 0;
    int _fixedFrom;
    // Size returned by the previous call. It is read from call _fixedFrom on, so that number must
    // be at least 1 for a size to have been stored.
    math::Vec2i lastSize;
    std::vector<HandleParameterChange> handleParameterCalls;
};

FilterReference makeFilter(uint64_t maxHandles = 0)
{
    // The first sharedFromThis call creates the record that owns the new filter; the returned
    // reference keeps it alive.
    return (new TestFilter(maxHandles))->sharedFromThis();
}

TestFilter* get(const FilterReference& ref)
{
    // Reaches the filter without locking. The pointer is usable only while a reference to the
    // filter exists.
    return static_cast<TestFilter*>(ref->unsafeGet());
}

imaging::Image::Ptr makeSourceImage(math::Vec2i size)
{
    // The image gets a filter of its own, so changes to the filter under test do not reach it.
    return imaging::Image::create((new TestSource(makeFilter(), size))->selfPointer());
}

} // namespace

TEST(Filter, SignalsWaitForTheLastLockAndKeepTheirOrder)
{
    auto ref = makeFilter();
    std::vector<int32_t> seen;
    std::vector<float> valuesSeen;
    get(ref)->parameterChanged.connect(util::Function1<void, const int32_t&>([&](const int32_t& i) {
        seen.push_back(i);
        // Emitted after the release: a slot may lock again and reads the new values.
        auto again = ref->lock();
        valuesSeen.push_back(again->parameterValues(i)[0]);
    }));
    {
        auto locked = ref->lock();
        locked->setParameter("gain", 1.5f);
        locked->setParameter("pair", 0.5f, 0.25f);
        locked->setParameter("gain", 1.5f); // unchanged: nothing queued
        // Two changes are queued by now, but the lock is still held, so no slot has run.
        EXPECT_TRUE(seen.empty());
    }
    // Indices of gain and pair, in the order they were set. Setting gain to 1.5 a second time adds
    // no third entry.
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(valuesSeen, (std::vector<float>{1.5f, 0.5f}));
}

TEST(Filter, ChangeMadeWhileAnotherHolderExistsWaitsForALaterRelease)
{
    auto ref = makeFilter();
    int emitted = 0;
    get(ref)->parameterChanged.connect(util::Function1<void, const int32_t&>([&](const int32_t&) { ++emitted; }));

    auto reader = ref->lockShared();
    // The change itself is made without a lock (the reader blocks the writer), as a flush without holders.
    get(ref)->setParameter("gain", 0.5f);
    reader.reset(); // shared release never flushes
    EXPECT_EQ(emitted, 0);

    // A writer waiting behind a reader keeps the count up: the other writer's release does not flush.
    std::atomic<bool> writerWaiting{false};
    // The release above left the first change queued, since a shared release sends nothing. This
    // new reader keeps the writer below waiting.
    auto first = ref->lockShared();
    std::thread writer([&] {
        writerWaiting = true;
        auto w = ref->lock();
        w->setParameter("gain", 0.75f);
    });
    // A writer is counted before it gets the lock, so 2 means the reader plus the waiting writer.
    while (ref->lockCount() < 2)
        std::this_thread::yield();
    first.reset();
    writer.join();
    EXPECT_EQ(emitted, 2); // both changes, in order, at the writer's release
}

TEST(Filter, WaitingWriterHoldsOffNewReaders)
{
    auto ref = makeFilter();
    auto reader = ref->lockShared();
    std::atomic<int> order{0};
    // Plain integers are enough: each is written by one thread and read after that thread has been
    // joined.
    int writerAt = 0, lateReaderAt = 0;
    std::atomic<pid_t> writerThread{0};
    std::thread writer([&] {
        // Stored before the lock call, so the id is set by the time the lock count shows the
        // writer. The kernel thread id is what the futex check needs.
        writerThread = ::gettid();
        auto w = ref->lock();
        writerAt = ++order;
    });
    while (ref->lockCount() < 2)
        std::this_thread::yield();
    // Counted is not yet waiting: the writer is queued once it sleeps in the lock.
    ASSERT_TRUE(test::sleepsInAFutexWait(writerThread.load()));
    std::thread lateReader([&] {
        auto r = ref->lockShared();
        lateReaderAt = ++order;
    });
    // Three holders or waiters: the first reader, the queued writer and the late reader. Releasing
    // the first reader earlier would leave the order of the other two to chance.
    while (ref->lockCount() < 3)
        std::this_thread::yield();
    reader.reset();
    writer.join();
    lateReader.join();
    // The order is taken while holding the lock, so 1 and 2 prove that the writer went ahead of
    // the reader that came after it.
    EXPECT_EQ(writerAt, 1);
    EXPECT_EQ(lateReaderAt, 2);
}

TEST(Filter, HandlesRespectTheLimitAndNotifyEachParameter)
{
    test::AssertionRecorder asserts;
    auto none = makeFilter(0);
    int handleSignals = 0;
    get(none)->handlesChanged.connect(util::Function0<void>([&] { ++handleSignals; }));
    {
        auto l = none->lock();
        // A limit of 0 refuses the first handle already and returns NoHandle; the refused handle
        // must not cause a signal.
        EXPECT_EQ(l->addHandle(), FilterData::NoHandle);
        l->removeHandle(7); // absent: nothing
    }
    EXPECT_EQ(handleSignals, 0);

    auto ref = makeFilter(3);
    get(ref)->handlesChanged.connect(util::Function0<void>([&] { ++handleSignals; }));
    {
        auto l = ref->lock();
        const uint64_t id = l->addHandle();
        EXPECT_EQ(id, 1u);
        // One new handle gives one call for radius and one for weight, in index order, already
        // while the lock is held.
        ASSERT_EQ(get(ref)->handleParameterCalls.size(), 2u);
        EXPECT_EQ(get(ref)->handleParameterCalls[1].index, 1);
    }
    // The counter is shared with the filter above, which left it at 0, so this 1 belongs to the
    // handle just added. It is sent at the lock's release.
    EXPECT_EQ(handleSignals, 1);
}

TEST(Filter, CopyParametersFrom)
{
    test::AssertionRecorder asserts;
    auto a = makeFilter(3);
    auto b = makeFilter(1);
    {
        auto l = a->lock();
        l->addHandle();
        l->addHandle();
        l->setParameter("gain", 0.25f);
    }
    EXPECT_FALSE(get(b)->copyParametersFrom(*get(a))); // two handles do not fit into one
    // The refusal comes before anything is written: no handle was added and gain still has its
    // default of 1 instead of 0.25.
    EXPECT_EQ(get(b)->handleCount(), 0u);
    EXPECT_EQ(get(b)->parameterValues(0)[0], 1.0f);

    auto c = makeFilter(3);
    {
        auto l = c->lock();
        // Three handles with ids 1 to 3, one more than the filter copied from.
        l->addHandle();
        l->addHandle();
        l->addHandle();
    }
    {
        auto la = a->lock();
        // Only the second handle is changed, so the copied values reveal which handle went where.
        la->setHandleParameter(2, "radius", 0.125f);
    }
    {
        auto l = c->lock();
        EXPECT_TRUE(l->copyParametersFrom(*get(a)));
    }
    auto* fc = get(c);
    // The surplus handle 1 is removed and the remaining ids stay as they are. Values go over by
    // position, not by id: handle 1 of a to handle 2 here with radius 1, handle 2 of a to handle 3
    // with radius 0.125.
    EXPECT_EQ(std::vector<uint64_t>(fc->handleIds().begin(), fc->handleIds().end()), (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(fc->parameterValues(0)[0], 0.25f);
    EXPECT_EQ(fc->handleParameterValues(2, 0)->values[0], 1.0f);
    EXPECT_EQ(fc->handleParameterValues(3, 0)->values[0], 0.125f);
}

TEST(Filter, ChangesReachRegisteredSourcesWithOneSharedSnapshot)
{
    auto ref = makeFilter();
    auto img1 = get(ref)->createImageSource({});
    auto img2 = get(ref)->createImageSource({});
    // Not registered: never given a self pointer.
    auto* loose = new TestSource(ref, math::Vec2i(8, 8));
    auto s1 = util::staticPointerCast<FilterImageSource>(img1->source());
    auto s2 = util::staticPointerCast<FilterImageSource>(img2->source());
    auto task = s1->createTask(FilterTaskInfo());
    const uint64_t v1 = s1->version();
    {
        // Leaves the source with a task that no longer exists, which the following change has to
        // pass over.
        auto transient = s1->createTask(FilterTaskInfo()); // gone before the change
    }
    {
        auto l = ref->lock();
        l->setParameter("gain", 0.5f);
    }
    // One parameter change raises the version by exactly one.
    EXPECT_EQ(s1->version(), v1 + 1);
    // The same pointer, not just equal values: a change makes one snapshot for both sources.
    EXPECT_EQ(s1->filterData().get(), s2->filterData().get());
    EXPECT_EQ(s1->filterData()->parameterValues(0)[0], 0.5f);
    // The unregistered source keeps the snapshot it was constructed with, in which gain is 1.
    EXPECT_EQ(loose->filterData()->parameterValues(0)[0], 1.0f);
    EXPECT_EQ(static_cast<CountingTask*>(task.get())->changes, 1);

    // A destroyed source is skipped; the other still hears the change.
    img2.reset();
    // Both the image and this pointer hold the source, so it is destroyed only after both are
    // reset.
    s2.reset();
    s1->invalidate();
    EXPECT_EQ(static_cast<CountingTask*>(task.get())->invalidations, 1);
    // One step for the parameter change and one for the invalidation.
    EXPECT_EQ(s1->version(), v1 + 2);
    {
        auto l = ref->lock();
        l->setParameter("gain", 0.75f);
    }
    EXPECT_EQ(s1->filterData()->parameterValues(0)[0], 0.75f);
    task.reset();
    // No shared pointer ever took ownership of this source, so it is deleted by hand.
    delete loose;
}

TEST(Filter, ResultPyramidStopsAtARepeatedSize)
{
    // Builds a pyramid whose sides halve from 64: five levels give 64, 32, 16, 8 and 4. One level
    // goes through fromImage so that it counts as a single image.
    auto src = [](int levels) {
        if (levels == 0)
            return imaging::ImagePyramid::Ptr(); // a source the filter does not use
        imaging::ImagePyramid::ImageList images;
        for (int i = 0; i < levels; ++i)
            images.push_back(makeSourceImage(math::Vec2i(64 >> i, 64 >> i)));
        return levels == 1 ? imaging::ImagePyramid::fromImage(images[0]) : imaging::ImagePyramid::fromLevels(images);
    };
    struct Case
    {
        std::vector<int> levels;
        int fixedFrom;
        int expectedLevels;
        bool single;
    };
    // The source with the most levels sets the length, so 4, 2 and 1 give 4. With five levels and
    // fixedFrom 3 the sizes are 64, 32, 16 and 16 again, and the repeat ends the pyramid after
    // three. No sources, or sources of one level, give a single image.
    const Case cases[] = {
        {{4, 2, 1}, 1000, 4, false},
        {{5}, 3, 3, false}, // level 3 repeats level 2
        {{5}, 1, 1, true},  // level 1 repeats level 0
        {{1, 1}, 1000, 1, true},
        {{}, 1000, 1, true},
        {{4, 0}, 1000, 4, false},
    };
    for (const Case& c : cases) {
        // A fresh filter for each case, because its call counter has to start at 0.
        auto ref = (new TestFilter(0, c.fixedFrom))->sharedFromThis();
        Filter::PyramidList sources;
        for (int l : c.levels)
            sources.push_back(src(l));
        auto result = get(ref)->createResultImagePyramid(sources);
        EXPECT_EQ(result->levelCount(), c.expectedLevels) << c.fixedFrom;
        EXPECT_EQ(result->isSingleImage(), c.single) << c.fixedFrom;
    }
}

TEST(Filter, SecondSharedFromThisReturnsTheSameRecord)
{
    test::AssertionRecorder asserts;
    auto* f = new TestFilter();
    auto ref = f->sharedFromThis();
    auto again = f->sharedFromThis();
    // Both references share one record, so the filter has one owner count and is deleted once. Of
    // the two calls, just the second is reported.
    EXPECT_EQ(ref.get(), again.get());
    EXPECT_EQ(asserts.countOf("\"_selfRef.isNull()\""), 1u);
}

TEST(Filter, LastOwnerDiscardsQueuedSignals)
{
    auto ref = makeFilter();
    int emitted = 0;
    get(ref)->parameterChanged.connect(util::Function1<void, const int32_t&>([&](const int32_t&) { ++emitted; }));
    get(ref)->setParameter("gain", 0.5f); // queued, no lock released yet
    // The change was made without a lock, so no release has sent its signal. Dropping the last
    // reference must discard it instead of calling slots for a filter that is going away.
    ref.reset();
    EXPECT_EQ(emitted, 0);
}

TEST(FilterDeathTest, ExclusiveLockOverOwnSharedLockIsReported)
{
    // The statement runs in a child process, so the hook and the halt setting do not carry over to
    // other tests. The hook writes to stderr because that is where EXPECT_DEATH looks for the
    // text. A thread asking for the exclusive lock over its own shared one would otherwise wait
    // for itself.
    EXPECT_DEATH(
        {
            oru::setAssertionLogHook([](const char*, int, int, const char* text) { std::fprintf(stderr, "%s\n", text); });
            oru::enableHaltOnAssertion();
            auto ref = makeFilter();
            auto reader = ref->lockShared();
            auto writer = ref->lock();
        },
        "holds its shared lock");
}

TEST(Filter, SharedLockReleasedOnAnotherThreadAllowsTheExclusiveLock)
{
    test::AssertionRecorder asserts;
    auto ref = makeFilter();
    auto reader = ref->lockShared();
    // The lock is taken on this thread and released on another. The record of who holds it must be
    // cleared all the same, or the exclusive lock below would be reported as in the death test.
    // Joining first makes sure the release has happened.
    std::thread([&reader] { reader.reset(); }).join();
    auto writer = ref->lock();
    EXPECT_EQ(asserts.count(), 0u);
}
