#pragma once
// The drop target of a viewport window: drags from other programs (over XDND, see XdndReceiver) and
// from the program's own drag loop arrive here as enter, over, leave and drop with a data object,
// the key state and a screen point, and go on to the viewport as drag events.

#include "gui/x11/ComObject.h"
#include "util/Function.h"

#include <cstdint>

namespace oru::gui {

class GenericViewport;
class IDataObject;

class DropTargetWin32 : public ComObject
{
public:
    // Screen point to the viewport's coordinates, in place.
    using ToClient = util::Function1<void, int*>;

    DropTargetWin32(GenericViewport* viewport, ToClient toClient);

    HResult queryInterface(const Guid& iid, void** out);
    // effect: in, the effects the source offers; out, what the drop would do.
    HResult dragEnter(IDataObject* data, std::uint32_t keyState, int x, int y, std::uint32_t* effect);
    HResult dragOver(std::uint32_t keyState, int x, int y, std::uint32_t* effect);
    HResult dragLeave();
    HResult drop(IDataObject* data, std::uint32_t keyState, int x, int y, std::uint32_t* effect);

    GenericViewport* viewport() const { return _viewport; }

protected:
    // The last reference lowers the OLE use count.
    ~DropTargetWin32() override;

private:
    std::uint32_t dispatch(bool enter, std::uint32_t keyState, int x, int y, std::uint32_t offered);
    void releaseData();

    GenericViewport* _viewport;
    ToClient _toClient;
    IDataObject* _data = nullptr;
};

} // namespace oru::gui
