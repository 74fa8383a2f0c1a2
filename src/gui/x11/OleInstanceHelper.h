#pragma once
// The toolkit's part in OLE: a process-wide use count (this platform needs no initialisation, so
// the count only says whether anything uses drag and drop), hosts for in-place objects, and the
// keyboard hook through which an active in-place object would take its accelerators.

#include <cstdint>
#include <memory>

namespace oru::platform::x11 {
struct Message;
}

namespace oru::gui::x11 {

// GUI thread. acquireOle raises the count; releaseOle lowers it and gives the new count.
void acquireOle();
std::uint32_t releaseOle();
std::uint32_t oleUseCount();
// How often the count rose from 0 (the system would have been initialised then).
std::uint32_t oleInitialisations();

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const Rect&) const = default;
};

// The part of an in-place object that takes keys while it is active.
class OleInPlaceActiveObject
{
public:
    virtual ~OleInPlaceActiveObject();
    // True when the object took the key as one of its accelerators.
    virtual bool translateAccelerator(const platform::x11::Message& message) = 0;
};

// The part of an in-place object that follows its place in the host window.
class OleInPlaceObject
{
public:
    virtual ~OleInPlaceObject();
    virtual void setObjectRects(const Rect& position, const Rect& clip) = 0;
};

// What a host needs of the object it embeds; either part may be missing.
class OleObject
{
public:
    virtual ~OleObject();
    virtual OleInPlaceActiveObject* inPlaceActiveObject() { return nullptr; }
    virtual OleInPlaceObject* inPlaceObject() { return nullptr; }
};

// Where an in-place object is shown: the host's client area, clipped to itself, in its frame window.
struct WindowContext
{
    Rect position;
    Rect clip;
    unsigned long frameWindow = 0;
};

// A minimal container site for one in-place object. Its owner decides its life; a registered host
// leaves the registry when it goes.
class OleHostWindow
{
public:
    OleHostWindow() = default;
    ~OleHostWindow();
    OleHostWindow(const OleHostWindow&) = delete;
    OleHostWindow& operator=(const OleHostWindow&) = delete;

    void setWindow(unsigned long window) { _window = window; }
    unsigned long window() const { return _window; }
    void setObject(std::shared_ptr<OleObject> object) { _object = std::move(object); }
    OleObject* object() const { return _object.get(); }

    WindowContext windowContext() const;
    // The object's place changed: it is told its new rectangle (as place and clip).
    void onPosRectChange(const Rect& rect);

private:
    unsigned long _window = 0;
    std::shared_ptr<OleObject> _object;
};

// The count of registered hosts afterwards.
std::uint32_t registerHost(OleHostWindow* host);
std::uint32_t unregisterHost(OleHostWindow* host);
// Offers a key-down to the object of a host whose window is active; true when the object took it.
bool translateAccelerator(const platform::x11::Message& message);
// The window that has the keyboard focus (the active window); replaceable for tests.
void setActiveWindowQuery(unsigned long (*query)());

} // namespace oru::gui::x11
