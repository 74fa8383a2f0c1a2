#pragma once
// What a file writer sees of the image it writes: rows pulled one at a time, top row first, in
// the sample type it encodes.

#include <cstdint>
#include <cstdlib>

#include "assert/Assert.h"
#include "imaging/PixelFormat.h"
#include "util/Function.h"

namespace oru::imgio {

class ExportDataInterface
{
public:
    ExportDataInterface() = default;
    ExportDataInterface(const ExportDataInterface&) = delete;
    ExportDataInterface& operator=(const ExportDataInterface&) = delete;
    virtual ~ExportDataInterface() = default;
    // Null once no further row will come (all delivered, failed or cancelled). The buffer is the
    // same on every call and stays valid until the next one.
    virtual const float* nextRowF32() = 0;
    virtual const std::uint16_t* nextRowU16() = 0;
    virtual const std::uint8_t* nextRowU8() = 0;
};

class ImageSaverInterface
{
public:
    ImageSaverInterface() = default;
    ImageSaverInterface(const ImageSaverInterface&) = delete;
    ImageSaverInterface& operator=(const ImageSaverInterface&) = delete;
    virtual ~ImageSaverInterface() = default;
    virtual void save(ExportDataInterface& rows) = 0;
};

namespace detail {

// Rows of format F from a producer; the accessor of another sample type is a programming error.
template <std::uint32_t F> class ExportData final : public ExportDataInterface
{
    using Sample = typename imaging::PixelFormatTraits<F>::DataType;

public:
    explicit ExportData(util::Function0<const void*> nextRow) : _nextRow(std::move(nextRow)) {}

    const float* nextRowF32() override { return answer<float>(); }
    const std::uint16_t* nextRowU16() override { return answer<std::uint16_t>(); }
    const std::uint8_t* nextRowU8() override { return answer<std::uint8_t>(); }

private:
    template <class T> const T* answer()
    {
        if constexpr (std::is_same_v<T, Sample>) {
            return _nextRow ? static_cast<const T*>(_nextRow()) : nullptr;
        } else {
            ORU_ASSERT_MSG(false, NASSERT_ABORT);
            std::abort();
        }
    }

    util::Function0<const void*> _nextRow;
};

} // namespace detail
} // namespace oru::imgio
