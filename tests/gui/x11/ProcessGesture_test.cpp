/*
 * Feeds hand-built gesture records to a ProcessGesture and checks the events it emits, its return
 * values and the gesture configurations it sends. Recorder supplies the three callbacks the
 * translator is built on and stores what passes through them, so a test drives the translator and
 * then reads the vectors. The translator keeps the previous point and argument between calls, so
 * the order of calls within a test matters. The last test covers GestureSupport instead, whose
 * result depends on whether the system offers gestures.
 */
#include "gui/x11/ProcessGesture.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace oru;
using namespace oru::gui;

namespace {

// Event values travel as 32-bit words; for zoom, pan, rotate and flick they hold the bits of a
// float. Copying the bytes recovers it, where a plain conversion would turn the bit pattern into a
// huge number.
float f(std::uint32_t bits)
{
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

struct Recorder
{
    std::vector<GestureEvent> events;
    // One entry per configure call, including calls that are answered with failure.
    std::vector<std::vector<GestureConfig>> configs;
    bool configureSucceeds = true;

    // The callbacks capture this Recorder by address, so it must outlive the translator and stay
    // where it is. configureSucceeds is read at each call, so a test can change it after make().
    ProcessGesture make()
    {
        return ProcessGesture([this](const GestureEvent& e) { events.push_back(e); },
                              // The window's client area starts at (100, 50) on the screen.
                              [](int* p) {
                                  p[0] -= 100;
                                  p[1] -= 50;
                              },
                              [this](const std::vector<GestureConfig>& c) {
                                  configs.push_back(c);
                                  return configureSucceeds;
                              });
    }
};

GestureInfo info(std::uint32_t id, std::uint32_t flags, int x, int y, std::uint64_t argument)
{
    // GestureInfo takes the flags before the id, the reverse of this function's parameters. Both
    // are 32-bit integers, so a swap would still compile.
    return GestureInfo{flags, id, x, y, argument};
}

} // namespace

TEST(ProcessGesture, ZoomStepsFromTheFingerDistance)
{
    struct Case
    {
        std::uint32_t from;
        std::uint32_t to;
        float step;
    };
    // The step follows the ratio of the distances, with a sign for the direction: 250/200 = 1.25
    // gives 1, 320/200 = 1.6 gives 2, 200/90 = 2.22 gives -2 and 200/150 = 1.33 gives -1.
    for (const Case& c : {Case{200, 250, 1}, Case{200, 320, 2}, Case{200, 90, -2}, Case{200, 150, -1}}) {
        Recorder r;
        ProcessGesture g = r.make();
        EXPECT_TRUE(g.processGesture(info(GID_ZOOM, GF_BEGIN, 110, 60, c.from)));
        EXPECT_TRUE(g.processGesture(info(GID_ZOOM, 0, 130, 80, c.to)));
        ASSERT_EQ(r.events.size(), 2u);
        EXPECT_EQ(r.events[0].type, GestureEvent::Zoom);
        EXPECT_EQ(r.events[0].phase, GestureEvent::Begin);
        EXPECT_EQ(f(r.events[1].value[0]), c.step) << c.from << "->" << c.to;
        // Midway between the previous and the current point, in client pixels.
        EXPECT_EQ(r.events[1].position[0], 20.0f);
        EXPECT_EQ(r.events[1].position[1], 20.0f);
    }
}

TEST(ProcessGesture, UnchangedZoomSendsNothingButMovesThePoint)
{
    Recorder r;
    ProcessGesture g = r.make();
    g.processGesture(info(GID_ZOOM, GF_BEGIN, 100, 50, 200));
    g.processGesture(info(GID_ZOOM, 0, 140, 90, 200));
    EXPECT_EQ(r.events.size(), 1u);
    g.processGesture(info(GID_ZOOM, GF_END, 160, 90, 200));
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[1].phase, GestureEvent::End);
    EXPECT_EQ(f(r.events[1].value[0]), 1.0f);
    // The silent update moved the stored point to client x 40, and the end lies at 60, so the
    // middle is 50. Had the point stayed at the begin, x 0, this would be 30.
    EXPECT_EQ(r.events[1].position[0], 50.0f);

    // An update without a begin compares with nothing and divides by nothing.
    Recorder late;
    ProcessGesture h = late.make();
    EXPECT_TRUE(h.processGesture(info(GID_ZOOM, 0, 100, 50, 300)));
    EXPECT_TRUE(late.events.empty());
}

TEST(ProcessGesture, PanDeltasArePreviousMinusCurrent)
{
    Recorder r;
    ProcessGesture g = r.make();
    g.processGesture(info(GID_PAN, GF_BEGIN, 200, 100, 0));
    g.processGesture(info(GID_PAN, 0, 210, 100, 0));
    g.processGesture(info(GID_PAN, 0, 210, 100, 0));
    g.processGesture(info(GID_PAN, GF_END | GF_INERTIA, 210, 100, 0));
    // Begin, one update and end: the second update repeats the point and sends nothing.
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_EQ(f(r.events[1].value[0]), -10.0f);
    EXPECT_EQ(f(r.events[1].value[1]), 0.0f);
    // A pan reports the previous point, client x 100, not the current 110.
    EXPECT_EQ(r.events[1].position[0], 100.0f);
    EXPECT_FALSE(r.events[1].inertia);
    EXPECT_EQ(r.events[2].phase, GestureEvent::End);
    EXPECT_TRUE(r.events[2].inertia);
}

TEST(ProcessGesture, RotateTapsAndOtherIds)
{
    Recorder r;
    ProcessGesture g = r.make();
    g.processGesture(info(GID_ROTATE, GF_BEGIN, 100, 50, 0));
    // Half the argument range past the start is a full turn less 2 pi.
    g.processGesture(info(GID_ROTATE, 0, 100, 50, 32768));
    g.processGesture(info(GID_ROTATE, 0, 100, 50, 32768));
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_NEAR(f(r.events[1].value[0]), 360.0f, 0.05f);
    // A repeated rotate argument still sends an event, with angle 0, unlike an unchanged pan or
    // zoom.
    EXPECT_FLOAT_EQ(f(r.events[2].value[0]), 0.0f);

    r.events.clear();
    EXPECT_TRUE(g.processGesture(info(GID_TWOFINGERTAP, GF_BEGIN, 120, 70, 42)));
    EXPECT_TRUE(g.processGesture(info(GID_PRESSANDTAP, 0, 120, 70, 7)));
    ASSERT_EQ(r.events.size(), 2u);
    EXPECT_EQ(r.events[0].type, GestureEvent::TwoFingerTap);
    // A tap is reported as Update even when its record carries GF_BEGIN.
    EXPECT_EQ(r.events[0].phase, GestureEvent::Update);
    // The tap's argument is passed on as a plain integer, so it is compared without f().
    EXPECT_EQ(r.events[0].value[0], 42u);
    EXPECT_EQ(r.events[1].type, GestureEvent::PressAndTap);
    EXPECT_EQ(r.events[1].position[0], 20.0f);

    EXPECT_FALSE(g.processGesture(info(GID_BEGIN, 0, 0, 0, 0)));
    EXPECT_FALSE(g.processGesture(info(GID_END, 0, 0, 0, 0)));
    EXPECT_EQ(r.events.size(), 2u);
}

TEST(ProcessGesture, FlickDirections)
{
    struct Case
    {
        unsigned direction;
        float x;
        float y;
    };
    for (const Case& c : {Case{0, -1, 0}, Case{2, 0, 1}, Case{4, 1, 0}, Case{6, 0, -1}}) {
        Recorder r;
        ProcessGesture g = r.make();
        // The direction sits above the low five bits of the first argument. The second packs
        // screen y in the high half and x in the low half: (130, 60) becomes client (30, 10).
        EXPECT_TRUE(g.processFlick(c.direction << 5, (60 << 16) | 130));
        ASSERT_EQ(r.events.size(), 1u);
        EXPECT_EQ(r.events[0].type, GestureEvent::Flick);
        EXPECT_EQ(f(r.events[0].value[0]), c.x);
        EXPECT_EQ(f(r.events[0].value[1]), c.y);
        EXPECT_EQ(r.events[0].position[0], 30.0f);
        EXPECT_EQ(r.events[0].position[1], 10.0f);
    }
    // Upper left: no event, default processing.
    Recorder r;
    ProcessGesture g = r.make();
    // Must exist before the call below, which raises the one assertion counted here.
    test::AssertionRecorder asserts;
    EXPECT_FALSE(g.processFlick(3 << 5, 0));
    EXPECT_TRUE(r.events.empty());
    EXPECT_EQ(asserts.count(), 1u);
}

TEST(ProcessGesture, ConfigurationIsSentOnceUntilPanningChanges)
{
    Recorder r;
    r.configureSucceeds = false;
    ProcessGesture g = r.make();
    g.gestureNotify(false);
    r.configureSucceeds = true;
    g.gestureNotify(false);
    g.gestureNotify(false);
    // The failed attempt and its retry make two; the third call sends nothing because the retry
    // succeeded.
    ASSERT_EQ(r.configs.size(), 2u);
    EXPECT_EQ(r.configs[1][2], (GestureConfig{GID_PAN, 0x19, 0x6}));
    g.invalidateConfiguration();
    g.gestureNotify(true);
    ASSERT_EQ(r.configs.size(), 3u);
    // Allowing single-finger panning moves the bits 0x6 from the third value to the second: 0x19 |
    // 0x6 = 0x1F.
    EXPECT_EQ(r.configs[2][2], (GestureConfig{GID_PAN, 0x1F, 0}));
    EXPECT_EQ(r.configs[2].size(), 5u);
}

TEST(ProcessGesture, TranslatorOnlyWithSystemGestures)
{
    const bool available = gesturesAvailable();
    int made = 0;
    GestureSupport support([&] {
        ++made;
        return std::unique_ptr<ProcessGesture>();
    });
    support.setGesturesEnabled(false);
    support.setGesturesEnabled(true);
    support.setSingleFingerPanning(true);
    // Only whether the factory ran is checked, not how often. It returns null, so translator() is
    // null on either kind of system, while both settings are still remembered.
    EXPECT_EQ(made > 0, available);
    EXPECT_EQ(support.translator(), nullptr);
    EXPECT_TRUE(support.gesturesEnabled());
    EXPECT_TRUE(support.singleFingerPanning());
}
