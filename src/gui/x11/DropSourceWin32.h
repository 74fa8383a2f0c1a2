#pragma once
// The source side of a drag the program starts: when to go on, drop or cancel, and the cursor that
// follows the pointer (the drag image with the arrow on top and a plus badge while copying).

#include "math/Vec.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class CursorWin32;
class GenericViewport;

constexpr std::uint32_t DROPEFFECT_NONE = 0;
constexpr std::uint32_t DROPEFFECT_COPY = 1;
constexpr std::uint32_t DROPEFFECT_MOVE = 2;
constexpr std::uint32_t DROPEFFECT_LINK = 4;

// Where a drag stands after an input: it goes on, drops, or ends without a drop.
enum class DragStep
{
    Continue,
    Drop,
    Cancel
};

class DropSourceWin32
{
public:
    // The drag cursor is not owned and may be null (the system's cursors show the effect then).
    DropSourceWin32(GenericViewport* viewport, CursorWin32* dragCursor, util::SharedPtr<imaging::Image> dragImage);
    DropSourceWin32(const DropSourceWin32&) = delete;
    DropSourceWin32& operator=(const DropSourceWin32&) = delete;

    // Escape cancels; releasing the left button drops.
    DragStep queryContinueDrag(bool escapePressed, std::uint32_t keyState) const;
    // Redraws the drag cursor when the effect changed.
    void giveFeedback(std::uint32_t effect);
    std::uint32_t lastEffect() const { return _lastEffect; }
    // How often a new cursor picture was made.
    int cursorRedraws() const { return _redraws; }

    // The arrow drawn over the drag image, and its hot spot.
    static util::SharedPtr<imaging::Image> arrowImage();
    static math::Vec2i arrowHotSpot() { return math::Vec2i(1, 1); }

private:
    GenericViewport* _viewport;
    CursorWin32* _cursor;
    util::SharedPtr<imaging::Image> _image;
    // Matches no effect, so that the first feedback always draws.
    std::uint32_t _lastEffect = 0xABCD;
    int _redraws = 0;
};

} // namespace oru::gui
