#include "eos/DisplayMonitorInfo.h"

#include "eos/XPropertyReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <memory>

namespace oru::eos {

using math::Recti;
using math::Vec2i;

namespace {

// A profile larger than this is not read.
constexpr long kMaxProfileBytes = 64L * 1024 * 1024;

struct DisplayCloser
{
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

bool containsPoint(const Recti& r, Vec2i p)
{
    return p.x >= r.xmin() && p.x < r.xmax() && p.y >= r.ymin() && p.y < r.ymax();
}

int64_t overlap(const Recti& a, const Recti& b)
{
    const int64_t w = std::min(a.xmax(), b.xmax()) - std::max(a.xmin(), b.xmin());
    const int64_t h = std::min(a.ymax(), b.ymax()) - std::max(a.ymin(), b.ymin());
    return w > 0 && h > 0 ? w * h : 0;
}

uint32_t pixmapBitsPerPixel(Display* d, int screen)
{
    const int depth = DefaultDepth(d, screen);
    int count = 0;
    uint32_t bits = static_cast<uint32_t>(depth);
    if (XPixmapFormatValues* formats = XListPixmapFormats(d, &count)) {
        for (int i = 0; i < count; ++i)
            if (formats[i].depth == depth)
                bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
        XFree(formats);
    }
    return bits;
}

// The desktop's work area (_NET_WORKAREA of the first desktop), or the whole screen.
Recti workArea(Display* d, Window root, const Recti& screen)
{
    const Atom atom = XInternAtom(d, "_NET_WORKAREA", True);
    if (atom == None)
        return screen;
    const auto area = readCheckedXProperty(d, root, atom, 4, "_NET_WORKAREA", xWorkArea);
    return area ? *area : screen;
}

Recti intersect(const Recti& a, const Recti& b)
{
    if (!overlap(a, b))
        return a;
    return Recti(Vec2i(std::max(a.xmin(), b.xmin()), std::max(a.ymin(), b.ymin())),
                 Vec2i(std::min(a.xmax(), b.xmax()), std::min(a.ymax(), b.ymax())));
}

std::vector<DisplayMonitorInfo> queryMonitors()
{
    std::vector<DisplayMonitorInfo> monitors;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        DisplayMonitorInfo m;
        m.monitorRect = m.workRect = Recti(0, 0, 1920, 1080);
        m.isPrimary = m.isValid = true;
        m.bitsPerPixel = 32;
        m.monitorHandle = 1;
        m.deviceIndex = 0;
        monitors.push_back(m);
        return monitors;
    }
    Display* d = display.get();
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const uint32_t bits = pixmapBitsPerPixel(d, screen);
    const Recti screenRect(0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen));
    const Recti work = workArea(d, root, screenRect);

    int eventBase, errorBase, major = 0, minor = 0;
    if (XRRQueryExtension(d, &eventBase, &errorBase) && XRRQueryVersion(d, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 3))) {
        if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
            const RROutput primaryOutput = XRRGetOutputPrimary(d, root);
            std::vector<RRCrtc> seen;
            for (int n = 0; n < res->noutput; ++n) {
                XRROutputInfo* out = XRRGetOutputInfo(d, res, res->outputs[n]);
                if (!out)
                    continue;
                const RRCrtc crtc = out->crtc;
                const bool onDesktop = out->connection != RR_Disconnected && crtc != 0;
                XRRFreeOutputInfo(out);
                // A second output on the same CRTC mirrors the first.
                if (!onDesktop || std::find(seen.begin(), seen.end(), crtc) != seen.end())
                    continue;
                seen.push_back(crtc);
                XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, crtc);
                if (!info)
                    continue;
                DisplayMonitorInfo m;
                m.monitorRect = Recti(info->x, info->y, int32_t(info->width), int32_t(info->height));
                m.workRect = intersect(m.monitorRect, work);
                m.isPrimary = res->outputs[n] == primaryOutput;
                m.isValid = true;
                m.bitsPerPixel = bits;
                m.monitorHandle = static_cast<MonitorHandle>(crtc);
                m.deviceIndex = n;
                XRRFreeCrtcInfo(info);
                monitors.push_back(m);
            }
            XRRFreeScreenResources(res);
        }
    }
    if (monitors.empty()) {
        DisplayMonitorInfo m;
        m.monitorRect = screenRect;
        m.workRect = intersect(screenRect, work);
        m.isValid = true;
        m.bitsPerPixel = bits;
        m.monitorHandle = 1;
        m.deviceIndex = 0;
        monitors.push_back(m);
    }
    // Without a primary output the first monitor takes the role.
    if (std::none_of(monitors.begin(), monitors.end(), [](const auto& m) { return m.isPrimary; }))
        monitors.front().isPrimary = true;
    return monitors;
}

} // namespace

std::vector<DisplayMonitorInfo> DisplayMonitorInfo::enumerate()
{
    return queryMonitors();
}

DisplayMonitorInfo DisplayMonitorInfo::primary()
{
    return primary(queryMonitors());
}

DisplayMonitorInfo DisplayMonitorInfo::atPoint(Vec2i point)
{
    return atPoint(queryMonitors(), point);
}

DisplayMonitorInfo DisplayMonitorInfo::fromRect(const Recti& rect)
{
    return fromRect(queryMonitors(), rect);
}

DisplayMonitorInfo DisplayMonitorInfo::fromMonitor(MonitorHandle monitor)
{
    return fromMonitor(queryMonitors(), monitor);
}

DisplayMonitorInfo DisplayMonitorInfo::primary(const std::vector<DisplayMonitorInfo>& monitors)
{
    for (const auto& m : monitors)
        if (m.isPrimary)
            return m;
    return monitors.empty() ? DisplayMonitorInfo() : monitors.front();
}

DisplayMonitorInfo DisplayMonitorInfo::atPoint(const std::vector<DisplayMonitorInfo>& monitors, Vec2i point)
{
    for (const auto& m : monitors)
        if (containsPoint(m.monitorRect, point))
            return m;
    return DisplayMonitorInfo();
}

DisplayMonitorInfo DisplayMonitorInfo::fromRect(const std::vector<DisplayMonitorInfo>& monitors, const Recti& rect)
{
    const DisplayMonitorInfo* best = nullptr;
    int64_t bestArea = 0;
    for (const auto& m : monitors)
        if (const int64_t a = overlap(m.monitorRect, rect); a > bestArea) {
            best = &m;
            bestArea = a;
        }
    return best ? *best : DisplayMonitorInfo();
}

DisplayMonitorInfo DisplayMonitorInfo::fromMonitor(const std::vector<DisplayMonitorInfo>& monitors,
                                                   MonitorHandle monitor)
{
    if (monitor != 0)
        for (const auto& m : monitors)
            if (m.monitorHandle == monitor)
                return m;
    return DisplayMonitorInfo();
}

std::vector<uint8_t> DisplayMonitorInfo::colorProfileData() const
{
    std::vector<uint8_t> bytes;
    if (!isValid)
        return bytes;
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display)
        return bytes;
    Display* d = display.get();
    // The profile of the first monitor is "_ICC_PROFILE", of the others "_ICC_PROFILE_<n>".
    const std::string name = deviceIndex > 0 ? "_ICC_PROFILE_" + std::to_string(deviceIndex) : "_ICC_PROFILE";
    const Atom atom = XInternAtom(d, name.c_str(), True);
    if (atom == None)
        return bytes;
    auto profile =
        readCheckedXProperty(d, DefaultRootWindow(d), atom, kMaxProfileBytes / 4, name.c_str(), xIccProfile);
    return profile ? std::move(*profile) : bytes;
}

Recti monitorRectAt(const std::vector<DisplayMonitorInfo>& monitors, Vec2i point)
{
    const DisplayMonitorInfo m = DisplayMonitorInfo::atPoint(monitors, point);
    return m.isValid ? m.monitorRect : Recti();
}

Recti workRectAt(const std::vector<DisplayMonitorInfo>& monitors, Vec2i point)
{
    const DisplayMonitorInfo m = DisplayMonitorInfo::atPoint(monitors, point);
    return m.isValid ? m.workRect : Recti();
}

Recti fitIntoArea(const Recti& area, const Recti& frame, Vec2i minimumSize)
{
    if (area.width() <= 0 || area.height() <= 0)
        return frame;
    const int width = std::max(std::min(frame.width(), area.width()), std::min(frame.width(), minimumSize.x));
    const int height =
        std::max(std::min(frame.height(), area.height()), std::min(frame.height(), minimumSize.y));
    const int x = std::max(std::min(frame.xmin(), area.xmax() - width), area.xmin());
    const int y = std::max(std::min(frame.ymin(), area.ymax() - height), area.ymin());
    return Recti(x, y, width, height);
}

Recti monitorRectAt(Vec2i point)
{
    return monitorRectAt(queryMonitors(), point);
}

Recti workRectAt(Vec2i point)
{
    return workRectAt(queryMonitors(), point);
}

} // namespace oru::eos
