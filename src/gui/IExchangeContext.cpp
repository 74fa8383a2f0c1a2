/*
 * Translates between the program's drag operation mask and the system's drop effect bits, and
 * narrows an offer by the held keys. The two masks number their bits differently, so a value must
 * be converted and never cast.
 */
#include "gui/IExchangeContext.h"

namespace oru::gui {

namespace {

constexpr std::uint32_t kEffectCopy = 1;
constexpr std::uint32_t kEffectMove = 2;
constexpr std::uint32_t kEffectLink = 4;

} // namespace

IExchangeContext::~IExchangeContext() = default;

std::string toString(DragOperation operations)
{
    auto bit = [operations](DragOperation o) { return any(operations & o) ? "1" : "0"; };
    return std::string("DragOperation: Link:") + bit(DragOperation::Link) + " Copy:" + bit(DragOperation::Copy) +
           " Move:" + bit(DragOperation::Move);
}

std::uint32_t toDropEffect(DragOperation operations)
{
    std::uint32_t effect = 0;
    if (any(operations & DragOperation::Link))
        effect |= kEffectLink;
    if (any(operations & DragOperation::Copy))
        effect |= kEffectCopy;
    if (any(operations & DragOperation::Move))
        effect |= kEffectMove;
    return effect;
}

// Effect 5 (copy and link) becomes Copy | Link, which is 3 in the mask. Bits other than these
// three are dropped.
DragOperation fromDropEffect(std::uint32_t effect)
{
    DragOperation o = DragOperation::None;
    if (effect & kEffectCopy)
        o = o | DragOperation::Copy;
    if (effect & kEffectMove)
        o = o | DragOperation::Move;
    if (effect & kEffectLink)
        o = o | DragOperation::Link;
    return o;
}

DragOperation allowedDragOperations(std::uint32_t offeredEffects, std::uint32_t keyState)
{
    const DragOperation offered = fromDropEffect(offeredEffects);
    const bool ctrl = keyState & DragKeyCtrl;
    const bool shift = keyState & DragKeyShift;
    // The combined case must come first, or Ctrl with Shift would be taken for Ctrl alone. Masking
    // with the offer can leave None: a source offering copy and move (3) yields None under Alt.
    if ((ctrl && shift) || (keyState & DragKeyAlt))
        return offered & DragOperation::Link;
    if (ctrl)
        return offered & DragOperation::Copy;
    if (shift)
        return offered & DragOperation::Move;
    return offered;
}

} // namespace oru::gui
