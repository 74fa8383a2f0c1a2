/*
 * Loads cursors from system shapes, pictures or cursor files and shows one of them over all
 * registered viewport windows. A CursorWin32 holds one handle and goes through
 * CursorBackend::instance() to create, show and release it. The applied cursor is state of the
 * whole process: apply() stores it and defines it on the windows registered so far, and later
 * windows receive it as they register. This state has no lock, so the calls belong on one thread.
 * Replacing or destroying an applied cursor that owns its handle takes it off the windows, and
 * apply() has to be called again.
 */
#include "gui/x11/CursorWin32.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"
#include "gui/x11/GenericViewportWin32.h"
#include "gui/x11/ImageFunctions.h"
#include "imaging/Image.h"
#include "imgio/PngLoader.h"
#include "platform/x11/X11Display.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>

namespace oru::gui {

namespace pw = platform::x11;

namespace {

class X11CursorBackend : public CursorBackend
{
public:
    Handle systemCursor(std::uint32_t id) override
    {
        unsigned shape = 0;
        switch (id) {
        case CursorPointer:
            shape = XC_left_ptr;
            break;
        case CursorWait:
        case CursorAppStarting:
            shape = XC_watch;
            break;
        case CursorLinkHand:
            shape = XC_hand2;
            break;
        case CursorMoveAll:
            shape = XC_fleur;
            break;
        case CursorResizeNwSe:
            shape = XC_bottom_right_corner;
            break;
        case CursorResizeNeSw:
            shape = XC_bottom_left_corner;
            break;
        case CursorLineHorizontal:
            // A horizontal line is dragged up and down, hence the vertical arrow; the vertical
            // line gets the horizontal arrow.
            shape = XC_sb_v_double_arrow;
            break;
        case CursorLineVertical:
            shape = XC_sb_h_double_arrow;
            break;
        case CursorText:
            shape = XC_xterm;
            break;
        // Zero makes loadStandard() fall back to Cursor::loadStandard().
        default:
            return 0;
        }
        pw::Display* d = pw::display();
        return d ? XCreateFontCursor(d, shape) : 0;
    }

    Handle imageCursor(int width, int height, const std::vector<std::uint32_t>& argb,
                       Cursor::HotSpot hotSpot) override
    {
        pw::Display* d = pw::display();
        // The copy below reads width x height words, so a shorter buffer is refused: 32 x 32 needs
        // 1024. Surplus words are ignored.
        if (!d || width <= 0 || height <= 0 || argb.size() < std::size_t(width) * std::size_t(height))
            return 0;
        XcursorImage* image = XcursorImageCreate(width, height);
        if (!image)
            return 0;
        // The server rejects a hot spot outside the picture.
        image->xhot = XcursorDim(std::clamp(hotSpot.x, 0, width - 1));
        // With a height of 32 the last row is 31, so a y of 40 becomes 31.
        image->yhot = XcursorDim(std::clamp(hotSpot.y, 0, height - 1));
        std::copy(argb.begin(), argb.begin() + std::ptrdiff_t(width) * height, image->pixels);
        const Handle cursor = XcursorImageLoadCursor(d, image);
        XcursorImageDestroy(image);
        return cursor;
    }

    Handle fileCursor(const text::FastString& path) override
    {
        pw::Display* d = pw::display();
        return d ? XcursorFilenameLoadCursor(d, path.c_str()) : 0;
    }

    void define(unsigned long window, Handle cursor) override
    {
        pw::Display* d = pw::display();
        if (!d || !window)
            return;
        if (cursor)
            XDefineCursor(d, window, cursor);
        else
            XUndefineCursor(d, window);
        // Xlib buffers requests; without the flush the new cursor could stay unseen until
        // something else empties the buffer.
        XFlush(d);
    }

    void release(Handle cursor) override
    {
        if (pw::Display* d = pw::display(); d && cursor)
            XFreeCursor(d, cursor);
    }
};

// Not owned: an installed backend has to stay alive until it is replaced.
CursorBackend* s_backend = nullptr;

std::set<unsigned long>& viewportWindows()
{
    static std::set<unsigned long> s_windows;
    return s_windows;
}

CursorBackend::Handle s_classCursor = 0;
// The arrow every viewport window shows when a cursor without a handle is applied.
CursorBackend::Handle s_arrow = 0;

// The cursor is remembered even when no window is registered yet, so that registerViewportWindow()
// can hand it on. Zero gives the windows their parent's cursor.
void setClassCursor(CursorBackend::Handle cursor)
{
    s_classCursor = cursor;
    for (unsigned long w : viewportWindows())
        CursorBackend::instance().define(w, cursor);
}

bool endsWithFirstPng(const text::FastString& path)
{
    const std::string p = path.toStdString();
    const std::size_t at = p.find(".png");
    return at != std::string::npos && at + 4 == p.size();
}

} // namespace

CursorBackend::~CursorBackend() = default;

CursorBackend& CursorBackend::instance()
{
    static X11CursorBackend s_x11;
    return s_backend ? *s_backend : s_x11;
}

// Cursors that own handles should be gone before the switch, because reset() releases through
// whichever backend is current.
void CursorBackend::setInstance(CursorBackend* backend)
{
    s_backend = backend;
    // Handles of another backend mean nothing to this one.
    s_classCursor = 0;
    s_arrow = 0;
}

CursorWin32::~CursorWin32()
{
    reset();
}

// Clearing the handle and the owned flag makes a second call harmless, so the destructor can
// follow any load.
void CursorWin32::reset()
{
    if (_owned && _handle) {
        // A window still showing the cursor falls back to its parent's before the cursor goes.
        if (s_classCursor == _handle)
            setClassCursor(0);
        CursorBackend::instance().release(_handle);
    }
    _handle = 0;
    _owned = false;
    _hotSpot = HotSpot(0, 0);
}

// The image is converted before reset(), so one that yields no bitmap leaves the present cursor in
// place. If the backend then fails to build the cursor, the object ends up empty.
bool CursorWin32::makeFromImage(const util::SharedPtr<imaging::Image>& image, HotSpot hotSpot)
{
    const std::shared_ptr<GdiBitmap> bitmap = imageToBitmap(image);
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
        return false;
    reset();
    _handle = CursorBackend::instance().imageCursor(bitmap->width, bitmap->height, bitmap->pixels, hotSpot);
    _owned = _handle != 0;
    if (_handle)
        _hotSpot = hotSpot;
    return _handle != 0;
}

bool CursorWin32::loadStandard(std::uint32_t id, const text::FastString& resourceFolder)
{
    // Asked before reset(), so an id without a system shape reaches the base class with the
    // present cursor untouched.
    const Handle system = CursorBackend::instance().systemCursor(id);
    if (system) {
        reset();
        _handle = system;
        // Font cursors belong to this object all the same: X counts them per client.
        _owned = true;
        _hotSpot = hasStandardHotSpot(id) ? hotSpot(id) : HotSpot(0, 0);
        return true;
    }
    return Cursor::loadStandard(id, resourceFolder);
}

bool CursorWin32::loadFile(const text::FastString& path, HotSpot hotSpot)
{
    if (!endsWithFirstPng(path)) {
        // Unlike the picture path, this drops the old cursor before loading, so a failure leaves
        // the object empty.
        reset();
        _handle = CursorBackend::instance().fileCursor(path);
        _owned = _handle != 0;
        return _handle != 0;
    }
    try {
        // The loader works through a pointer to the file, so the file is declared first and
        // destroyed last.
        filesystem::RandomAccessFileStd file(path, 0);
        imgio::PngLoader loader(&file);
        if (!loader.readHeader())
            return false;
        const imaging::ImageSource::Ptr source = loader.load();
        if (!source)
            return false;
        return makeFromImage(imaging::Image::create(source), hotSpot);
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogDebug, "Cannot read the cursor picture %*: %*") % path % e.what();
        return false;
    }
}

bool CursorWin32::loadImage(const util::SharedPtr<imaging::Image>& image, HotSpot hotSpot)
{
    if (image && makeFromImage(image, hotSpot))
        return true;
    // X reports no error code for a cursor it did not make.
    ORU_LOG(debug::LogDebug, "Error while creating cursor - %*") % 0;
    return false;
}

// The viewport is only checked by the assertion; the cursor goes to all registered windows, not
// just to this one.
void CursorWin32::apply(GenericViewport* viewport)
{
    ORU_ASSERT(dynamic_cast<GenericViewportWin32*>(viewport));
    if (_handle) {
        setClassCursor(_handle);
        return;
    }
    // The arrow is made once and belongs to no CursorWin32, so no reset() frees it. If it could
    // not be made, the next call tries again.
    if (!s_arrow)
        s_arrow = CursorBackend::instance().systemCursor(CursorPointer);
    setClassCursor(s_arrow);
}

Cursor::HotSpot CursorWin32::currentHotSpot() const
{
    return _handle ? _hotSpot : HotSpot(0, 0);
}

void CursorWin32::registerViewportWindow(unsigned long window)
{
    if (!window)
        return;
    viewportWindows().insert(window);
    if (s_classCursor)
        CursorBackend::instance().define(window, s_classCursor);
}

// Has to run before the window is destroyed: setClassCursor() would otherwise name a dead window
// to the server, which answers with a BadWindow error.
void CursorWin32::unregisterViewportWindow(unsigned long window)
{
    viewportWindows().erase(window);
}

CursorWin32::Handle CursorWin32::classCursor()
{
    return s_classCursor;
}

} // namespace oru::gui
