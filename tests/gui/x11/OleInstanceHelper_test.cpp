/*
 * Checks that key presses reach an in-place object only through a registered host whose window is
 * the active one, and that OLE use is counted in balance. The tests set s_active, which the
 * installed query returns, and send messages built by keyDown through translateAccelerator. Hosts
 * live in a shared registry, so the tests check its size as hosts come and go.
 */
#include "gui/x11/OleInstanceHelper.h"
#include "platform/x11/Messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace ole_instance_helper_test {

using namespace oru;
using namespace oru::gui::x11;
namespace pw = oru::platform::x11;

namespace {

// An in-place object that takes one key as its accelerator and notes where it is placed.
class KeyTakingObject : public OleObject, public OleInPlaceActiveObject, public OleInPlaceObject
{
public:
    // One object serves all three interfaces, so the test can read from it directly what the host
    // passed on.
    OleInPlaceActiveObject* inPlaceActiveObject() override { return this; }
    OleInPlaceObject* inPlaceObject() override { return this; }
    bool translateAccelerator(const pw::Message& m) override { return m.wParam == 'K'; }
    void setObjectRects(const Rect& position, const Rect& clip) override
    {
        rects.push_back({position, clip});
    }

    std::vector<std::pair<Rect, Rect>> rects;
};

unsigned long s_active = 0;

pw::Message keyDown(std::uintptr_t key)
{
    pw::Message m;
    m.message = pw::WM_KEYDOWN;
    m.wParam = key;
    return m;
}

} // namespace

TEST(OleInstanceHelper, KeysGoToTheObjectOfTheActiveHostOnly)
{
    setActiveWindowQuery([] { return s_active; });
    auto object = std::make_shared<KeyTakingObject>();
    {
        OleHostWindow host;
        host.setWindow(11);
        host.setObject(object);
        OleHostWindow empty;
        empty.setWindow(12);
        registerHost(&empty);
        // The count of 2 includes the empty host, so the registry held nothing before this test.
        EXPECT_EQ(registerHost(&host), 2u);

        s_active = 11;
        EXPECT_TRUE(translateAccelerator(keyDown('K')));
        EXPECT_FALSE(translateAccelerator(keyDown('J')));
        pw::Message up = keyDown('K');
        up.message = pw::WM_KEYUP;
        EXPECT_FALSE(translateAccelerator(up));
        // A host without an object, or another window active, takes nothing.
        s_active = 12;
        EXPECT_FALSE(translateAccelerator(keyDown('K')));

        const Rect r{1, 2, 30, 40};
        host.onPosRectChange(r);
        ASSERT_EQ(object->rects.size(), 1u);
        // The host passes the one rectangle on twice, as position and as clip.
        EXPECT_EQ(object->rects[0], std::make_pair(r, r));
        empty.onPosRectChange(r);
    }
    // Hosts leave the registry when they go.
    s_active = 11;
    EXPECT_FALSE(translateAccelerator(keyDown('K')));
    OleHostWindow probe;
    // A count of 1 shows that both hosts above removed themselves on destruction.
    EXPECT_EQ(registerHost(&probe), 1u);
    EXPECT_EQ(unregisterHost(&probe), 0u);
    setActiveWindowQuery(nullptr);
}

TEST(OleInstanceHelper, UseCountCountsInitialisationsFromZero)
{
    const std::uint32_t count = oleUseCount(), inits = oleInitialisations();
    acquireOle();
    acquireOle();
    EXPECT_EQ(oleUseCount(), count + 2);
    EXPECT_EQ(releaseOle(), count + 1);
    EXPECT_EQ(releaseOle(), count);
    // Only a count that starts at 0 makes the first acquire initialise; the second just raises it
    // to 2.
    if (count == 0) {
        EXPECT_EQ(oleInitialisations(), inits + 1);
    }
}

} // namespace ole_instance_helper_test
