// The desktop's work area and ICC profile are written on the root window by other clients (the
// window manager, a colour manager); a second connection plays a hostile one on the test's own X
// server.

#include "eos/DisplayMonitorInfo.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

namespace display_monitor_info_x11_test {

using namespace oru::eos;
using oru::math::Recti;

TEST(DisplayMonitorInfoX11, MalformedWorkAreaAndProfileAreIgnored)
{
    Display* peer = XOpenDisplay(nullptr);
    if (!peer)
        GTEST_SKIP() << "no X server";
    const Window root = DefaultRootWindow(peer);
    const Atom workArea = XInternAtom(peer, "_NET_WORKAREA", False);
    const Atom profile = XInternAtom(peer, "_ICC_PROFILE", False);
    auto setArea = [&](long x, long y, long w, long h) {
        const long area[4] = {x, y, w, h};
        XChangeProperty(peer, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
        XSync(peer, False);
    };
    const DisplayMonitorInfo primary = DisplayMonitorInfo::primary();
    ASSERT_TRUE(primary.isValid);
    const Recti screen = primary.monitorRect;

    // A width that overflows any coordinate: the whole screen is the work area.
    setArea(100, 0, 0x7FFFFFFF, 1080);
    EXPECT_EQ(DisplayMonitorInfo::primary().workRect, screen);
    setArea(0, 24, screen.width(), screen.height() - 24);
    EXPECT_EQ(DisplayMonitorInfo::primary().workRect, Recti(0, 24, screen.width(), screen.height() - 24));
    XDeleteProperty(peer, root, workArea);

    const std::string bytes = "acsp-profile";
    auto setProfile = [&](Atom type) {
        XChangeProperty(peer, root, profile, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
        XSync(peer, False);
    };
    setProfile(XA_STRING);
    EXPECT_TRUE(primary.colorProfileData().empty());
    setProfile(XA_CARDINAL);
    const std::vector<uint8_t> read = primary.colorProfileData();
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    XDeleteProperty(peer, root, profile);
    XCloseDisplay(peer);
}

} // namespace display_monitor_info_x11_test
