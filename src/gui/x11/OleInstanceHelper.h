#pragma once
// The toolkit's part in OLE: a process-wide use count (this platform needs no initialisation, so
// the count only says whether anything uses drag and drop), hosts for in-place objects, and the
// keyboard hook through which an active in-place object would take its accelerators.

#include "gui/x11/ComObject.h"

#include <cstdint>

namespace oru::platform::x11 {
struct Message;
}

namespace oru::gui::x11 {

constexpr Guid IID_IOleClientSite = systemInterface(0x00000118);
constexpr Guid IID_IOleInPlaceSite = systemInterface(0x00000119);
constexpr Guid IID_IOleInPlaceFrame = systemInterface(0x00000116);
constexpr Guid IID_IStorage = systemInterface(0x0000000B);
constexpr Guid IID_IOleInPlaceActiveObject = systemInterface(0x00000117);
constexpr Guid IID_IOleInPlaceObject = systemInterface(0x00000113);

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
};

// What a host needs of the object it embeds.
class OleObject
{
public:
    virtual ~OleObject();
    virtual HResult queryInterface(const Guid& iid, void** out) = 0;
};

class OleInPlaceActiveObject
{
public:
    virtual ~OleInPlaceActiveObject();
    virtual HResult translateAccelerator(const platform::x11::Message& message) = 0;
};

class OleInPlaceObject
{
public:
    virtual ~OleInPlaceObject();
    virtual HResult setObjectRects(const Rect& position, const Rect& clip) = 0;
};

struct FrameInfo
{
    bool mdiApp = false;
    unsigned long frameWindow = 0;
    void* acceleratorTable = nullptr;
    std::uint32_t acceleratorCount = 0;
};

// A minimal container site for one in-place object; no reference count: its owner decides its life.
class OleHostWindow
{
public:
    OleHostWindow() = default;

    void setWindow(unsigned long window) { _window = window; }
    void setObject(OleObject* object) { _object = object; }
    OleObject* object() const { return _object; }

    // Every interface of the host answers with the client site or the in-place site only.
    HResult queryInterface(const Guid& iid, void** out);
    std::uint32_t addRef() { return 1; }
    std::uint32_t release() { return 1; }

    // Client site.
    HResult saveObject() { return E_NOTIMPL; }
    HResult getMoniker() { return E_NOTIMPL; }
    HResult getContainer(void** out);
    HResult showObject() { return S_OK; }
    HResult onShowWindow(bool) { return E_NOTIMPL; }
    HResult requestNewObjectLayout() { return E_NOTIMPL; }
    // In-place site.
    HResult getWindow(unsigned long* window);
    HResult contextSensitiveHelp(bool) { return E_NOTIMPL; }
    HResult canInPlaceActivate() { return S_OK; }
    HResult onInPlaceActivate() { return S_OK; }
    HResult onUIActivate() { return S_OK; }
    HResult getWindowContext(OleHostWindow** frame, void** document, Rect* position, Rect* clip, FrameInfo* info);
    HResult scroll() { return E_NOTIMPL; }
    HResult onUIDeactivate(bool) { return S_OK; }
    HResult onInPlaceDeactivate() { return S_OK; }
    HResult discardUndoState() { return E_NOTIMPL; }
    HResult deactivateAndUndo() { return E_NOTIMPL; }
    HResult onPosRectChange(const Rect& rect);
    // In-place frame.
    HResult getBorder() { return E_NOTIMPL; }
    HResult requestBorderSpace() { return E_NOTIMPL; }
    HResult setBorderSpace() { return E_NOTIMPL; }
    HResult setActiveObject() { return S_OK; }
    HResult insertMenus() { return E_NOTIMPL; }
    HResult setMenu() { return S_OK; }
    HResult removeMenus() { return E_NOTIMPL; }
    HResult setStatusText() { return S_OK; }
    HResult enableModeless(bool) { return S_OK; }
    HResult translateAccelerator() { return E_NOTIMPL; }
    // Storage: only the class may be set.
    HResult setClass() { return S_OK; }
    HResult storageOperation() { return E_NOTIMPL; }

private:
    unsigned long _window = 0;
    OleObject* _object = nullptr;
};

std::uint32_t registerHost(OleHostWindow* host);
std::uint32_t unregisterHost(OleHostWindow* host);
// Offers a key-down to the object of a host whose window is active; true when the object took it.
bool translateAccelerator(const platform::x11::Message& message);
// The window that has the keyboard focus (the active window); replaceable for tests.
void setActiveWindowQuery(unsigned long (*query)());

} // namespace oru::gui::x11
