#pragma once
// Cursors on X11: the cursor font's shapes for the ids the system has, cursors built from PNG
// pictures or images (Xcursor) for the others, and Xcursor files. What talks to the server sits
// behind CursorBackend so that tests can record it.

#include "gui/Cursor.h"

#include <cstdint>
#include <vector>

namespace oru::gui {

class CursorBackend
{
public:
    using Handle = unsigned long; // an X cursor; 0 is none

    virtual ~CursorBackend();
    // The system's shape for a cursor id; 0 for ids the system has no shape for.
    virtual Handle systemCursor(std::uint32_t id) = 0;
    // From premultiplied ARGB words, rows top-down; 0 on failure.
    virtual Handle imageCursor(int width, int height, const std::vector<std::uint32_t>& argb,
                               Cursor::HotSpot hotSpot) = 0;
    // A cursor file the window system reads itself; 0 on failure.
    virtual Handle fileCursor(const text::FastString& path) = 0;
    // Shows the cursor over the window (0: the parent's cursor).
    virtual void define(unsigned long window, Handle cursor) = 0;
    virtual void release(Handle cursor) = 0;

    // The X11 backend unless a test installed its own (null restores the X11 one).
    static CursorBackend& instance();
    static void setInstance(CursorBackend* backend);
};

class CursorWin32 : public Cursor
{
public:
    using Handle = CursorBackend::Handle;

    CursorWin32() = default;
    ~CursorWin32() override;
    CursorWin32(const CursorWin32&) = delete;
    CursorWin32& operator=(const CursorWin32&) = delete;

    bool loadFile(const text::FastString& path, HotSpot hotSpot) override;
    // System shapes for the ids the system has, the picture files for the others.
    bool loadStandard(std::uint32_t id, const text::FastString& resourceFolder) override;
    bool loadImage(const util::SharedPtr<imaging::Image>& image, HotSpot hotSpot) override;
    // Becomes the cursor of every viewport window (X has no class cursor: all are set).
    void apply(GenericViewport* viewport) override;
    HotSpot currentHotSpot() const override;

    Handle handle() const { return _handle; }
    bool owned() const { return _owned; }

    // The cursor that every viewport window shows; viewport windows register while they live.
    static void registerViewportWindow(unsigned long window);
    static void unregisterViewportWindow(unsigned long window);
    static Handle classCursor();

private:
    void reset();
    bool makeFromImage(const util::SharedPtr<imaging::Image>& image, HotSpot hotSpot);

    Handle _handle = 0;
    bool _owned = false;
    HotSpot _hotSpot{0, 0};
};

} // namespace oru::gui
