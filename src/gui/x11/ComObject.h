#pragma once
// The small part of COM that the drag-and-drop and dialog objects of the window binding keep: result
// codes, interface identifiers and reference counts. Objects answer with the codes a system caller
// expects; nothing is thrown across these calls.

#include <atomic>
#include <cstdint>

namespace oru::gui {

using HResult = std::int32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = HResult(0x80004001);
constexpr HResult E_NOINTERFACE = HResult(0x80004002);
constexpr HResult E_FAIL = HResult(0x80004005);
constexpr HResult E_OUTOFMEMORY = HResult(0x8007000E);
constexpr HResult E_INVALIDARG = HResult(0x80070057);
constexpr HResult DV_E_FORMATETC = HResult(0x80040064);
constexpr HResult OLE_E_ADVISENOTSUPPORTED = HResult(0x80040003);
constexpr HResult DRAGDROP_S_DROP = 0x00040100;
constexpr HResult DRAGDROP_S_CANCEL = 0x00040101;
constexpr HResult DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

struct Guid
{
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    bool operator==(const Guid&) const = default;
};

// {xxxxxxxx-0000-0000-C000-000000000046}: the system's own interfaces.
constexpr Guid systemInterface(std::uint32_t id)
{
    return Guid{id, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

constexpr Guid IID_IUnknown = systemInterface(0x00000000);
constexpr Guid IID_IDataObject = systemInterface(0x0000010E);
constexpr Guid IID_IEnumFORMATETC = systemInterface(0x00000103);
constexpr Guid IID_IDropSource = systemInterface(0x00000121);
constexpr Guid IID_IDropTarget = systemInterface(0x00000122);

// A reference-counted object that deletes itself when the last reference goes.
class ComObject
{
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    std::uint32_t addRef() { return ++_refs; }
    std::uint32_t release()
    {
        const std::uint32_t left = --_refs;
        if (left == 0)
            delete this;
        return left;
    }
    std::uint32_t referenceCount() const { return _refs; }

protected:
    explicit ComObject(std::uint32_t initial) : _refs(initial) {}
    virtual ~ComObject() = default;

private:
    std::atomic<std::uint32_t> _refs;
};

} // namespace oru::gui
