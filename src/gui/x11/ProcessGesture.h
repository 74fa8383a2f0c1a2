#pragma once
// Touch gestures and pen flicks turned into gesture events for a viewport. The system's gesture
// messages arrive here as plain records; on X they are made from XInput 2 touch and touchpad events
// (gui/x11/XInputGestures.h).

#include "gui/Event.h"
#include "util/Function.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {

constexpr std::uint32_t GID_BEGIN = 1;
constexpr std::uint32_t GID_END = 2;
constexpr std::uint32_t GID_ZOOM = 3;
constexpr std::uint32_t GID_PAN = 4;
constexpr std::uint32_t GID_ROTATE = 5;
constexpr std::uint32_t GID_TWOFINGERTAP = 6;
constexpr std::uint32_t GID_PRESSANDTAP = 7;
constexpr std::uint32_t GF_BEGIN = 1;
constexpr std::uint32_t GF_INERTIA = 2;
constexpr std::uint32_t GF_END = 4;

// One gesture message: flags, gesture id, location (screen pixels) and the 64-bit argument.
struct GestureInfo
{
    std::uint32_t flags = 0;
    std::uint32_t id = 0;
    int x = 0;
    int y = 0;
    std::uint64_t arguments = 0;
};

// One entry of the gesture configuration: the gesture, the bits wanted and the bits blocked.
struct GestureConfig
{
    std::uint32_t id = 0;
    std::uint32_t want = 0;
    std::uint32_t block = 0;

    bool operator==(const GestureConfig&) const = default;
};

// Whether this system offers touch gestures (an X server with XInput 2.2 or later); determined once.
// GUI thread.
bool gesturesAvailable();

class ProcessGesture
{
public:
    using Deliver = util::Function1<void, const GestureEvent&>;
    // Screen point to client point, in place.
    using ToClient = util::Function1<void, int*>;
    // Sends the configuration to the system; false when it failed.
    using Configure = util::Function1<bool, const std::vector<GestureConfig>&>;

    ProcessGesture(Deliver deliver, ToClient toClient, Configure configure);

    // A gesture message; true when one of the five gestures was processed (the message is done),
    // false when it goes to default processing.
    bool processGesture(const GestureInfo& info);
    // A pen flick (the message's two parameters); true when handled.
    bool processFlick(std::uintptr_t wParam, std::intptr_t lParam);
    // The system asks for the configuration: sent once until single-finger panning changes.
    void gestureNotify(bool singleFingerPanning);
    // The next notification sends the configuration again.
    void invalidateConfiguration() { _configured = false; }
    bool isConfigured() const { return _configured; }

    static std::vector<GestureConfig> configuration(bool singleFingerPanning);
    // A zoom factor as the step the viewport takes: 2 or 1 larger, -1 or -2 smaller.
    static float zoomStep(float factor);

private:
    void send(GestureEvent& e) { _deliver(e); }

    Deliver _deliver;
    ToClient _toClient;
    Configure _configure;
    int _previous[2] = {0, 0};
    int _current[2] = {0, 0};
    std::uint32_t _argument = 0;
    bool _configured = false;
};

// A viewport window's gesture state: enabled (at first), single-finger panning (off at first) and
// the translator that exists while gestures are enabled and available.
class GestureSupport
{
public:
    using MakeTranslator = util::Function0<std::unique_ptr<ProcessGesture>>;
    explicit GestureSupport(MakeTranslator make);

    void setGesturesEnabled(bool on);
    bool gesturesEnabled() const { return _enabled; }
    void setSingleFingerPanning(bool on);
    bool singleFingerPanning() const { return _singleFinger; }
    ProcessGesture* translator() const { return _translator.get(); }

private:
    MakeTranslator _make;
    std::unique_ptr<ProcessGesture> _translator;
    bool _enabled = true;
    bool _singleFinger = false;
};

} // namespace oru::gui
