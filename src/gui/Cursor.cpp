/*
 * Maps standard cursor ids to picture files and hot spots, and turns an id into a loadFile call.
 * The base class loads and shows nothing, so loadStandard succeeds only where a derived class
 * overrides loadFile.
 */
#include "gui/Cursor.h"

#include "assert/Assert.h"
#include "filesystem/FSOperations.h"

namespace oru::gui {

namespace {

struct StandardCursor
{
    // Null for ids without a picture.
    const char* file;
    int x, y; // -1: no hot spot
};

// The row number is the id, so the order must follow CursorType. A row missing at the end would be
// zero-filled: no file, yet a hot spot at (0, 0).
constexpr StandardCursor kStandard[CursorTypeCount] = {
    {"cursor_pointer.png", 0, 0},
    {"cursor_none.png", 0, 0},
    {nullptr, -1, -1},
    {nullptr, -1, -1},
    {"cursor_hand.png", 7, 6},
    {"cursor_hand_grab.png", 5, 2},
    {nullptr, -1, -1},
    {"cursor_move.png", 0, 0},
    {"cursor_move_all.png", 7, 7},
    {"cursor_control_point.png", 11, 11},
    {"cursor_resize_nw_se.png", 7, 7},
    {"cursor_resize_ne_sw.png", 7, 7},
    {"cursor_line_horizontal.png", 6, 7},
    {"cursor_line_vertical.png", 7, 6},
    {"cursor_adjust_crop_size_tl_br.png", 7, 7},
    {"cursor_adjust_crop_size_tr_bl.png", 7, 7},
    {"cursor_adjust_crop_mt_mb.png", 5, 10},
    {"cursor_adjust_crop_ml_mr.png", 10, 5},
    {"cursor_zoom_in.png", 6, 6},
    {"cursor_zoom_out.png", 6, 6},
    {"cursor_pipette.png", 1, 13},
    {"cursor_duplicate.png", 0, 0},
    {"cursor_pin.png", 4, 10},
    {"cursor_crosshair.png", 8, 8},
    // Drawn as the crosshair where the system has no I-beam of its own.
    {"cursor_crosshair.png", 8, 8},
    {"cursor_rotate_tl_bl.png", 1, 7},
    {"cursor_rotate_tr_br.png", 8, 7},
    {"cursor_rotate_bl_br.png", 7, 7},
    {"cursor_rotate_tl_tr.png", 7, 1},
    {"cursor_rotate_tl.png", 3, 3},
    {"cursor_rotate_bl.png", 3, 11},
    {"cursor_rotate_tr.png", 11, 3},
    {"cursor_rotate_br.png", 11, 11},
};

} // namespace

const char* Cursor::standardFileName(std::uint32_t id)
{
    // The id is tested before it indexes the table; being unsigned, it has no negative case.
    return id < CursorTypeCount ? kStandard[id].file : nullptr;
}

bool Cursor::hasStandardHotSpot(std::uint32_t id)
{
    return id < CursorTypeCount && kStandard[id].x >= 0;
}

Cursor::HotSpot Cursor::hotSpot(std::uint32_t id) const
{
    // Rows without a hot spot hold -1, which must not reach a native cursor as a coordinate.
    if (!hasStandardHotSpot(id)) {
        ORU_ASSERT(false);
        return HotSpot(0, 0);
    }
    return HotSpot(kStandard[id].x, kStandard[id].y);
}

bool Cursor::loadFile(const text::FastString&, HotSpot)
{
    return false;
}

bool Cursor::loadStandard(std::uint32_t id, const text::FastString& resourceFolder)
{
    // Id 4 gives cursor_hand.png in the "cursors" folder with hot spot (7, 6). Id 2 has no file,
    // so it asserts and returns false.
    const char* file = standardFileName(id);
    if (!file) {
        ORU_ASSERT(false);
        return false;
    }
    const text::FastString folder = filesystem::join(resourceFolder, "cursors");
    return loadFile(filesystem::join(folder, file), hotSpot(id));
}

bool Cursor::loadImage(const util::SharedPtr<imaging::Image>&, HotSpot)
{
    return false;
}

void Cursor::apply(GenericViewport*) {}

Cursor::HotSpot Cursor::currentHotSpot() const
{
    return HotSpot(0, 0);
}

} // namespace oru::gui
