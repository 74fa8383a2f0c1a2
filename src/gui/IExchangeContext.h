#pragma once
// Data exchanged with other programs, in two MIME types only: "text/plain" (one text) and
// "text/uri-list" (a list of files). Widgets read the clipboard and the data of a drag arriving over
// their viewport through this one interface. Strings are UTF-8.

#include "text/FastString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::gui {

// What a drop may do with the data; a mask of these bits.
enum class DragOperation : std::int32_t
{
    None = 0,
    Link = 1,
    Copy = 2,
    Move = 4,
};

constexpr DragOperation operator|(DragOperation a, DragOperation b)
{
    return DragOperation(std::int32_t(a) | std::int32_t(b));
}
constexpr DragOperation operator&(DragOperation a, DragOperation b)
{
    return DragOperation(std::int32_t(a) & std::int32_t(b));
}
constexpr bool any(DragOperation o)
{
    return o != DragOperation::None;
}

// "DragOperation: Link:0 Copy:1 Move:0" for logs.
std::string toString(DragOperation operations);

// The system's drop effects (copy 1, move 2, link 4) and the mask, bit by bit.
std::uint32_t toDropEffect(DragOperation operations);
DragOperation fromDropEffect(std::uint32_t effect);

// Key-state bits of a drag (the system's MK_* values).
enum DragKeyState : std::uint32_t
{
    DragKeyLeftButton = 0x01,
    DragKeyRightButton = 0x02,
    DragKeyShift = 0x04,
    DragKeyCtrl = 0x08,
    DragKeyMiddleButton = 0x10,
    DragKeyAlt = 0x20,
};

// What a drop may do, from the effects the source offers and the keys held: Ctrl and Shift together
// or Alt leave only Link, Ctrl alone Copy, Shift alone Move; without them the offer stands.
DragOperation allowedDragOperations(std::uint32_t offeredEffects, std::uint32_t keyState);

class IExchangeContext
{
public:
    virtual ~IExchangeContext();
    virtual bool hasFormat(const text::FastString& mimetype) = 0;
    // Data that is a list ("text/uri-list").
    virtual bool getData(const text::FastString& mimetype, std::vector<text::FastString>& data) = 0;
    // Data that is one text ("text/plain").
    virtual bool getData(const text::FastString& mimetype, text::FastString& data) = 0;
};

} // namespace oru::gui
