/*
 * Checks the wrapper around the host's filter record from two sides. Some tests build the host
 * structures on the stack and read back the fields the wrapper wrote. The others use a
 * HostFixture, whose core plays the host and counts progress calls, advances, acquired suites and
 * live handles. A test sets the host's state, calls the record, then compares both the answer and
 * those counts, so leaks and needless host calls fail as well as wrong values.
 */
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "eos/MainThreadCaller.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imgio/Metadata.h"
#include "plugin/common/host_integration/HostFixture.h"
#include "util/AssertionRecorder.h"

namespace oru::test {
namespace {

using math::Recti;
using math::Vec2i;
using photoshop::PhotoshopFilterRecord;

TEST(PhotoshopFilterRecord, RectanglesFollowTheCoordinateMode)
{
    // Both structures start zeroed, so a field the wrapper leaves alone still reads 0; the check
    // on raw.outRect.right relies on it.
    host::FilterRecord raw{};
    host::BigDocumentStruct big{};
    raw.bigDocumentData = &big;
    PhotoshopFilterRecord record(&raw);
    // Corners are given x first: left 10, top 20, right 300, bottom 400. Four different values
    // make a swapped axis or corner show up.
    const Recti r(Vec2i(10, 20), Vec2i(300, 400));

    record.setUsing32BitCoordinates(true);
    record.setOutRect(r);
    EXPECT_EQ(big.outRect32.top, 20);
    EXPECT_EQ(big.outRect32.left, 10);
    EXPECT_EQ(big.outRect32.bottom, 400);
    EXPECT_EQ(big.outRect32.right, 300);
    EXPECT_EQ(raw.outRect.right, 0);
    EXPECT_EQ(record.outRect(), r);

    // Flag clear: reported, then the 16-bit fields.
    AssertionRecorder asserts;
    // The recorder must already exist here, since it counts the report expected from the next
    // calls.
    record.setUsing32BitCoordinates(false);
    record.setOutRect(r);
    EXPECT_EQ(asserts.countOf("\"bigDocData->PluginUsing32BitCoordinates != 0\""), 1u);
    EXPECT_EQ(raw.outRect.bottom, 400);

    // Sizes take the 32-bit block whatever the flag.
    big.imageSize32 = host::Point32{70000, 80000};
    // The host's point holds the vertical value first, so 70000 becomes y and 80000 x. Neither
    // fits in 16 bits, so the answer can't have come from a 16-bit field.
    EXPECT_EQ(record.imageSize(), Vec2i(80000, 70000));

    // Without a big document block only the 16-bit rectangle is left, and a larger value keeps its
    // low 16 bits: 70000 - 65536 = 4464.
    host::FilterRecord small{};
    PhotoshopFilterRecord smallRecord(&small);
    smallRecord.setInRect(Recti(Vec2i(70000, 0), Vec2i(70001, 1)));
    EXPECT_EQ(small.inRect.left, std::int16_t(70000 & 0xFFFF));
}

TEST(PhotoshopFilterRecord, ModeTablesAndRates)
{
    host::FilterRecord raw{};
    PhotoshopFilterRecord record(&raw);
    struct Case
    {
        std::int16_t mode;
        // Modes 2 and 99 answer 0 for both values, so a caller must check for 0 before sizing a
        // buffer from them.
        int bytes, channels;
    } cases[] = {{1, 1, 1}, {2, 0, 0}, {3, 1, 3}, {11, 2, 3}, {12, 2, 3}, {13, 2, 4}, {16, 4, 3}, {99, 0, 0}};
    for (const Case& c : cases) {
        raw.imageMode = c.mode;
        EXPECT_EQ(record.bytesPerChannel(), c.bytes) << c.mode;
        EXPECT_EQ(record.channelCount(), c.channels) << c.mode;
    }
    // Rates are stored as fixed point with 16 fraction bits: 0.5 * 65536 = 32768, and 1.0 gives
    // 65536.
    record.setInputRate(0.5);
    EXPECT_EQ(raw.inputRate, 32768);
    record.setInputRate(1.0);
    EXPECT_EQ(raw.inputRate, 65536);
    // An answer of 2 is nonzero, yet it must not count as an abort.
    raw.abortProc = [] { return std::uint8_t(2); };
    EXPECT_FALSE(record.testAbort());
    // A host without the procedure is answered with an error, not called.
    EXPECT_NE(record.advanceState(), 0);
}

TEST(PhotoshopFilterRecord, ProgressIsPassedOnOnlyWhenItMoves)
{
    HostFixture f(64, 64, 1);
    auto& r = *f.record;
    r.setProgress(5, 10);
    r.setProgress(5, 10);
    EXPECT_EQ(f.core->progressCalls(), 1);
    // A step back from 5 to 3 of 10 is dropped like a repeat. A 0 is passed on and starts afresh,
    // so 3 of 20 then counts as a move: one call so far, three at the end.
    r.setProgress(3, 10);
    EXPECT_EQ(f.core->progressCalls(), 1);
    r.setProgress(0, 10);
    r.setProgress(3, 20);
    EXPECT_EQ(f.core->progressCalls(), 3);

    r.setProgressText(text::FastString());
    EXPECT_TRUE(f.core->progressTexts().empty());
    r.setProgressText(text::FastString("Saving"));
    r.setProgressText(text::FastString("Saving"));
    ASSERT_EQ(f.core->progressTexts().size(), 1u);
    EXPECT_EQ(f.core->progressTexts()[0], "Saving");
    // The two suites stay acquired between calls and are given back when the record is destroyed.
    // The core outlives the record here, so it can still count them.
    EXPECT_EQ(f.core->acquiredSuites(), 2);
    f.record.reset();
    EXPECT_EQ(f.core->acquiredSuites(), 0);
}

TEST(PhotoshopFilterRecord, AdvanceStateFromAWorkerRunsOnTheHostThread)
{
    HostFixture f(64, 64, 1);
    f.record->setInRect(Recti(Vec2i(0, 0), Vec2i(8, 8)));
    f.record->setInPlanes(0, 2);
    // Advances are counted from 1, so the first succeeds and the second answers -30.
    f.core->failAdvanceAt(2, -30);
    // Starting at -1 keeps a lambda that never ran from passing as either expected result.
    int first = -1, second = -1;
    hostapp::HostCore::runServingHostCalls([&] {
        first = f.record->advanceState();
        second = f.record->advanceState();
    });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, -30);
    // The failing advance is recorded too, so both calls are shown to have run on this thread.
    ASSERT_EQ(f.core->advanceThreads().size(), 2u);
    for (std::thread::id id : f.core->advanceThreads())
        EXPECT_EQ(id, std::this_thread::get_id());
}

// A session that ends refuses the calls its workers still hand to the host thread: a refused
// advance is a failure, not a success that leaves the worker reading buffers never handed out.
// Refused while it waited in the queue, or asked once the host thread refuses every call.
TEST(PhotoshopFilterRecord, AdvanceStateRefusedByTheHostThreadFails)
{
    for (const bool refuseFirst : {false, true}) {
        SCOPED_TRACE(refuseFirst ? "refused when asked" : "cancelled while queued");
        HostFixture f(64, 64, 1);
        f.record->setInRect(Recti(Vec2i(0, 0), Vec2i(8, 8)));
        f.record->setInPlanes(0, 2);
        eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();
        std::atomic<bool> queued{false};
        // Connected before the worker starts, otherwise its call could be queued before anyone
        // listens.
        util::Connection pending = caller.OnCallsPending.connect([&queued] { queued = true; });
        if (refuseFirst)
            caller.refuseCalls();
        std::atomic<int> result{1};
        std::thread worker([&] { result = f.record->advanceState(); });
        // The cancel has to follow the queueing; sent earlier it would find no call to cancel. The
        // wait gives up after at least 600000 * 100 µs = 60 s.
        if (!refuseFirst) {
            // Bounded only so that a call that never arrives fails the test instead of hanging it.
            for (int i = 0; i < 600000 && !queued; ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            EXPECT_TRUE(queued);
            caller.cancelPendingCalls();
        }
        worker.join();
        pending.disconnect();
        // The caller is shared by the whole process, so a refusal left in it would reach the next
        // round or test. It goes after the join and the disconnect, as the worker and the
        // connection both use it; the reference above is dead from here on.
        eos::MainThreadCaller::destroyInstance();
        EXPECT_EQ(result, host::kUserCancelled);
        EXPECT_TRUE(f.core->advanceThreads().empty()) << "the host ran the refused call";
    }
}

TEST(PhotoshopFilterRecord, MetadataNeedsExifAndCarriesTheDocumentFacts)
{
    {
        HostFixture f(64, 32, 2);
        f.core->setComplexProperty(host::fourCC("xmpd"), 1, {'<', 'x', '/', '>'});
        // XMP text alone yields an object without properties, not a null pointer: the result is
        // dereferenced directly.
        EXPECT_TRUE(f.record->metadata()->properties().empty());
    }
    HostFixture f(64, 32, 2, true);
    // A minimal little-endian TIFF block without entries.
    f.core->setComplexProperty(host::fourCC("EXIF"), 0, {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Without the property and handle suites the XMP text is simply not read.
    f.core->removeSuite(host::kPropertySuiteName, 1);
    // The facts come from the document, as the TIFF block has no entries: 2 bytes per channel give
    // 16 bits per sample, and the width gives 64.
    auto m = f.record->metadata();
    text::FastString v;
    ASSERT_TRUE(m->get(text::FastString("tiff:SamplesPerPixel"), v));
    EXPECT_EQ(v, "4");
    ASSERT_TRUE(m->get(text::FastString("tiff:BitsPerSample"), v));
    EXPECT_EQ(v, "16");
    ASSERT_TRUE(m->get(text::FastString("exif:PixelXDimension"), v));
    EXPECT_EQ(v, "64");
    EXPECT_EQ(f.core->liveHandles(), 0u);
}

TEST(PhotoshopFilterRecord, ColourProfileOnlyWhenTheHostOffersAWholeOne)
{
    const icc::ColorProfile::Ptr srgb = icc::ColorProfile::fromStandard(icc::SRGB);
    const std::vector<std::uint8_t> bytes(srgb->data().begin(), srgb->data().end());
    HostFixture f(64, 64, 1);
    f.core->setIccProfile(bytes);
    EXPECT_TRUE(f.record->colorProfile());
    // The profile bytes are still in place, so the flag alone must be enough to withhold them. It
    // is set again below so that the next refusal can only come from the size.
    f.core->record()->canUseICCProfiles = 0;
    EXPECT_FALSE(f.record->colorProfile());
    f.core->record()->canUseICCProfiles = 1;
    // A size beyond the block is refused, not read.
    f.core->record()->iCCprofileSize = std::int32_t(bytes.size()) + 100;
    EXPECT_FALSE(f.record->colorProfile());
}

TEST(PhotoshopFilterRecord, DocumentNameSmartObjectAndHost)
{
    HostFixture f(64, 64, 1);
    const std::u16string name = u"Straße.tif";
    // The ten UTF-16 units are passed as 20 bytes without a terminating zero, so the length has to
    // come from the data's size. The name comes back as UTF-8.
    std::vector<std::uint8_t> utf16(reinterpret_cast<const std::uint8_t*>(name.data()),
                                    reinterpret_cast<const std::uint8_t*>(name.data() + name.size()));
    f.core->setComplexProperty(host::fourCC("unnm"), 0, utf16);
    EXPECT_EQ(f.record->documentName(), "Straße.tif");
    EXPECT_EQ(f.core->liveHandles(), 0u);

    f.core->setSimpleProperty(host::fourCC("liss"), 0, 0);
    EXPECT_FALSE(f.record->isSmartObject());
    f.core->setSimpleProperty(host::fourCC("liss"), 0, 1);
    EXPECT_TRUE(f.record->isSmartObject());
    // Unlike the progress suites, those used for these queries are not kept once the answer is
    // there.
    EXPECT_EQ(f.core->acquiredSuites(), 0);

    EXPECT_TRUE(f.record->isPhotoshopHost());
    f.core->record()->supportsAlternateLayouts = 0;
    EXPECT_FALSE(f.record->isPhotoshopHost());

    EXPECT_EQ(f.record->setWatchSuspension(), 0);
    EXPECT_EQ(f.core->setProperties().at({host::fourCC("wtch"), 0}), 1);
    // The index is part of the key: the value 7 stored under index 1 isn't found under index 0,
    // and a missing property reads as 0.
    f.core->setSimpleProperty(host::fourCC("plip"), 1, 7);
    EXPECT_EQ(f.record->simpleProperty(host::fourCC("plip"), 1), 7);
    EXPECT_EQ(f.record->simpleProperty(host::fourCC("plip"), 0), 0);
}

TEST(PhotoshopFilterRecord, HostNameAndTheActionQuery)
{
    HostFixture f(64, 64, 1);
    f.core->setFeatures({"photoshop/extended"});
    EXPECT_EQ(f.record->hostName(), "Photoshop 13.0.1 Extended");

    // Without the property suite the host's action suites decide.
    f.core->removeSuite(host::kPropertySuiteName, 1);
    EXPECT_FALSE(f.record->isSmartObject());
    f.core->setSmartObject(true);
    EXPECT_TRUE(f.record->isSmartObject());
    // With neither source left the answer is a plain false, and the count below shows that no
    // suite stays acquired on the way there.
    f.core->removeSuite(host::kBasicActionControlSuiteName, 1);
    EXPECT_FALSE(f.record->isSmartObject());
    EXPECT_EQ(f.core->acquiredSuites(), 0);
}

TEST(PhotoshopFilterRecord, AboutRecordFromEitherForm)
{
    host::BasicSuite basic{};
    host::PlatformData platform{42};
    int ref = 0;
    host::AboutRecord about{&platform, &basic, &ref};
    photoshop::PhotoshopAboutRecord fromAbout(&about);
    EXPECT_EQ(fromAbout.basicSuite(), &basic);
    EXPECT_EQ(fromAbout.pluginRef(), &ref);
    EXPECT_EQ(fromAbout.platformData()->hwnd, 42);

    // The second form is reached through a pointer to a pointer and recognised by its check code.
    // It has no platform data, hence the null below.
    host::PluginMessageBlock block{host::fourCC("SPCk"), &ref, nullptr, &basic};
    host::PluginMessageBlock* blockPtr = &block;
    photoshop::PhotoshopAboutRecord fromMessage(&blockPtr);
    EXPECT_EQ(fromMessage.basicSuite(), &basic);
    EXPECT_EQ(fromMessage.pluginRef(), &ref);
    EXPECT_EQ(fromMessage.platformData(), nullptr);
    // The code is tested at each query, not just on construction: changing it afterwards turns the
    // suite into null.
    block.checkCode = host::fourCC("XXXX");
    EXPECT_EQ(fromMessage.basicSuite(), nullptr);
}

TEST(PhotoshopFilterRecord, ReducedImageByAWholeFactor)
{
    HostFixture f(100, 60, 2);
    // This sample and the next share a 2 by 2 block, which becomes pixel (49, 29) of the reduced
    // image. The second is also the last pixel of the full-size read.
    f.core->setSample16(98, 58, 1, 32768);
    f.core->setSample16(99, 59, 1, 32768);
    // 100 / 40 = 2.5 gives the whole factor 2, so the result is 50 by 30: it may be larger than
    // the size asked for.
    auto image = f.record->readReducedImage(Vec2i(40, 40));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 50);
    EXPECT_EQ(image->height(), 30);
    // Three interleaved channels: 49 * 3 + 1 is channel 1 of the last pixel. The host's 16-bit
    // 32768 comes out as 255.
    EXPECT_EQ(image->line(29)[49 * 3 + 1], 255);
    // The rate must stand at 1.0 again after a reduced read, or a later full-size read would be
    // scaled.
    EXPECT_EQ(f.core->record()->inputRate, 65536);
    // Larger than the image: read as it is; an empty size is refused before the host is asked.
    auto whole = f.record->readReducedImage(Vec2i(400, 400));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width(), 100);
    EXPECT_EQ(whole->line(59)[99 * 3 + 1], 255);
    const int calls = f.core->advanceCalls();
    EXPECT_FALSE(f.record->readReducedImage(Vec2i(0, 40)));
    EXPECT_EQ(f.core->advanceCalls(), calls);
}

// Window 7 carries the companion's title and has parent 3; the others are titled "Editor" and have
// no parent.
struct FakeWindows : PhotoshopFilterRecord::WindowQuery
{
    text::FastString title(std::intptr_t w) override
    {
        return text::FastString(w == 7 ? "Lacemark" : "Editor");
    }
    std::intptr_t parent(std::intptr_t w) override { return w == 7 ? 3 : 0; }
};

TEST(PhotoshopFilterRecord, ParentWindowSkipsTheCompanionPanel)
{
    FakeWindows windows;
    PhotoshopFilterRecord::setWindowQuery(&windows);
    // Window 7 gives way to its parent 3, window 5 is kept, and 0, no window, stays 0.
    for (auto [hostWindow, expected] : {std::pair<std::intptr_t, std::intptr_t>{7, 3}, {5, 5}, {0, 0}}) {
        host::FilterRecord raw{};
        host::PlatformData platform{hostWindow};
        raw.platformData = &platform;
        PhotoshopFilterRecord record(&raw);
        EXPECT_EQ(record.parentWindow(), expected) << hostWindow;
    }
    // The query is shared by all records and points to a local object, so it must be reset before
    // that object goes.
    PhotoshopFilterRecord::setWindowQuery(nullptr);
}

} // namespace
} // namespace oru::test
