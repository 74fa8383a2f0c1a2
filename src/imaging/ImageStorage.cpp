/*
 * Gives a storage its shared owner and supplies the defaults for operations that a storage kind
 * may leave out, which answer with an empty pointer, false or no action. selfPointer ties the
 * owner's deleter to the storage manager, so that the manager's record goes when the last
 * reference does.
 */
#include "imaging/ImageStorage.h"

#include "imaging/ImageStorageManager.h"
#include "imaging/RawImageStorage.h"

namespace oru::imaging {

ImageStorage::~ImageStorage()
{
    _parent.reset();
    _selfRef.reset();
}

ImageStorage::Ptr ImageStorage::selfPointer()
{
    ORU_ASSERT(_selfRef.isNull());
    if (!_selfRef.isNull())
        return _selfRef.lock();
    ImageStorage* self = this;
    // Unregistering must come before the delete: it calls the virtual getCurrentPixelFormat, which
    // the derived storage still answers here but no longer could from ~ImageStorage.
    Ptr ptr(self, util::Function0<void>([self] {
        self->unregisterFromManager();
        delete self;
    }));
    _selfRef = ptr;
    return ptr;
}

void ImageStorage::unregisterFromManager()
{
    ImageStorageManager::removeFromInstance(_selfRef, getCurrentPixelFormat());
}

util::SharedPtr<RawImageStorage> ImageStorage::readBack(PixelFormat, const util::SharedPtr<RawImageStorage>&)
{
    return {};
}

void ImageStorage::setParams(const ImageTileParams&) {}

void ImageStorage::refresh() {}

bool ImageStorage::copyFrom(const Ptr&, const math::Recti&, const math::Vec2i&, unsigned)
{
    return false;
}

bool ImageStorage::releaseFormat(PixelFormat)
{
    return false;
}

ImageStorage::Ptr ImageStorageHandler::createFromStorage(const ImageStorage::Ptr&, PixelFormat,
                                                         const util::WeakPtr<ImageTile>&, const ImageTileParams&)
{
    return {};
}

ImageStorage::Ptr ImageStorageHandler::createStorage(const math::Vec2i&, PixelFormat, const util::WeakPtr<ImageTile>&,
                                                     const ImageTileParams&)
{
    return {};
}

} // namespace oru::imaging
