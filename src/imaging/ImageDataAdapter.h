#pragma once
// One holder of a format buffer's pixels, whether they live in the image memory or on the heap;
// which kind is decided once, when the adapter is made.

#include <cstdint>

#include "assert/Assert.h"
#include "imaging/ImageData.h"
#include "imaging/ManagedImageData.h"
#include "imaging/ManagedMemorySwitch.h"
#include "util/SharedPtr.h"

namespace oru::imaging {

template <class T, int C> class ImageDataAdapter
{
public:
    using Ptr = util::SharedPtr<ImageDataAdapter>;
    using View = util::SharedPtr<ImageData<T, C>>;

    // Throws std::bad_alloc when the pixels cannot be had.
    static Ptr create(std::int32_t width, std::int32_t height)
    {
        if (isManagedMemoryEnabled())
            return Ptr(new ImageDataAdapter(ManagedImageData<T, C>::create(width, height), View()));
        return Ptr(new ImageDataAdapter(util::SharedPtr<ManagedImageData<T, C>>(),
                                        ImageData<T, C>::createShared(width, height)));
    }

    ImageDataAdapter(util::SharedPtr<ManagedImageData<T, C>> managed, View unmanaged)
        : _managed(std::move(managed)), _unmanaged(std::move(unmanaged))
    {
        ORU_ASSERT((_managed && !_unmanaged) || (!_managed && _unmanaged));
    }

    ~ImageDataAdapter()
    {
        _unmanaged.reset();
        _managed.reset();
    }

    // Mode 1 reads, 0 writes; plain buffers ignore the mode and lock nothing.
    View getImageData(std::uint8_t mode)
    {
        if (_managed)
            return _managed->getImageData(mode);
        return _unmanaged;
    }

    bool isManaged() const { return static_cast<bool>(_managed); }

private:
    util::SharedPtr<ManagedImageData<T, C>> _managed;
    View _unmanaged;
};

} // namespace oru::imaging
