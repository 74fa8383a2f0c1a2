/*
 * Converts a tile's pixels between sample formats on demand and keeps the manager's records in
 * step with the buffers held. withFormat turns a run-time format into a template argument, and
 * member then picks the matching field. Views are handed out under the mutex after switchToFormat
 * has created, found or converted a buffer; a write view also passes through writeAccess, which
 * drops the other copy. The release helpers touch buffers only, so setFormats has to follow them
 * to bring the two format atomics and the records up to date. The private helpers take no lock
 * and, outside the destructor, count on the caller holding it.
 */
#include "imaging/RawImageStorage.h"

#include <type_traits>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "imaging/ImageDataAdapter.h"
#include "imaging/ImageDataConversion.h"
#include "imaging/ImageDataOps.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "memorymanager/CacheManager.h"
#include "text/FastString.h"
#include "util/SharedPtrRegistry.h"

namespace oru::imaging {

// Keyed by format and not by adapter type, because Lum8, Red8 and Alpha8 share one adapter type
// yet have separate fields. The specializations must stand before the first use of member<PF>() in
// this file, or the language rules reject them.
#define ORU_RAW_MEMBER_SPEC(name, T, C)                                                            \
    template <> util::SharedPtr<RawImageStorage::AdapterFor<Pf##name>>& RawImageStorage::member<Pf##name>()  \
    {                                                                                              \
        return _data##name;                                                                        \
    }
ORU_RAW_IMAGE_FORMATS(ORU_RAW_MEMBER_SPEC)
#undef ORU_RAW_MEMBER_SPEC

// Calls fn with the format as a compile-time constant; false for a word outside the list.
template <class Fn> bool RawImageStorage::withFormat(std::uint32_t pf, Fn&& fn)
{
    // fn is instantiated for all 26 listed formats, so its body must compile for every sample type
    // and channel count. PfInvalid is not in the list and ends in the default branch without fn
    // being called.
    switch (pf) {
#define ORU_RAW_CASE(name, T, C)                                                                   \
    case Pf##name:                                                                                 \
        fn(std::integral_constant<std::uint32_t, Pf##name>());                                     \
        return true;
        ORU_RAW_IMAGE_FORMATS(ORU_RAW_CASE)
#undef ORU_RAW_CASE
    default:
        return false;
    }
}

// No pixel buffer is made here: both formats start as PfInvalid, and the first switchToFormat or
// setData creates one.
RawImageStorage::RawImageStorage(std::int32_t width, std::int32_t height, const util::WeakPtr<ImageTile>& parent)
    : ImageStorage(parent), _width(width), _height(height)
{
}

RawImageStorage::~RawImageStorage()
{
    // A member still held elsewhere outlives its storage; that is a leak or a view kept too long.
#define ORU_RAW_CHECK_UNIQUE(name, T, C)                                                           \
    if (_data##name && _data##name.refCount() != 1) {                                              \
        ORU_LOG(debug::LogWarning, "_data" #name " not unique on ~RawImageStorage!");              \
        util::print_shared_pointer(_data##name.get());                                             \
        ORU_ASSERT(false);                                                                         \
    }
    ORU_RAW_IMAGE_FORMATS(ORU_RAW_CHECK_UNIQUE)
#undef ORU_RAW_CHECK_UNIQUE
    releaseAllData();
}

// Works from the atomics alone and takes no mutex. The formats are left as they are; only the
// manager's records go.
void RawImageStorage::unregisterFromManager()
{
    const auto current = static_cast<PixelFormat>(_currentPixelFormat.load());
    const auto cached = static_cast<PixelFormat>(_cachedPixelFormat.load());
    if (current != PfInvalid)
        ImageStorageManager::removeFromInstance(_selfRef, current);
    if (cached != PfInvalid)
        ImageStorageManager::removeFromInstance(_selfRef, cached);
}

// The formats are atomics read without the storage's mutex: the memory manager's walk asks for them
// while another thread holds that mutex and waits inside the manager, which deadlocked both.
PixelFormat RawImageStorage::getCurrentPixelFormat() const
{
    return static_cast<PixelFormat>(_currentPixelFormat.load());
}

PixelFormat RawImageStorage::getCachedPixelFormat() const
{
    return static_cast<PixelFormat>(_cachedPixelFormat.load());
}

std::int32_t RawImageStorage::width() const
{
    // The lock is needed because setData may replace the dimensions. The cast is there because
    // _mutex is not declared mutable and this method is const.
    sync::ScopedLock lock(const_cast<sync::Mutex&>(_mutex));
    return _width;
}

std::int32_t RawImageStorage::height() const
{
    sync::ScopedLock lock(const_cast<sync::Mutex&>(_mutex));
    return _height;
}

// The pixels are already in CPU memory, so nothing is copied: the storage returns a strong
// reference to itself and ignores the target. The caller must ask for the current format, since no
// conversion happens here.
util::SharedPtr<RawImageStorage> RawImageStorage::readBack(PixelFormat format, const util::SharedPtr<RawImageStorage>&)
{
    ORU_ASSERT(format == getCurrentPixelFormat());
    return util::staticPointerCast<RawImageStorage>(_selfRef.lock());
}

std::uint64_t RawImageStorage::byteSize(PixelFormat format) const
{
    if (format == PfInvalid)
        return 0;
    return bufferSize(static_cast<std::uint64_t>(_width), static_cast<std::uint64_t>(_height), format);
}

// An absent copy is PfInvalid and adds 0, so a storage without a cached conversion reports just
// its current buffer.
std::uint64_t RawImageStorage::memoryConsumption() const
{
    return byteSize(static_cast<PixelFormat>(_currentPixelFormat.load())) +
           byteSize(static_cast<PixelFormat>(_cachedPixelFormat.load()));
}

// Looks at the buffers themselves and not at the format atomics; switchToFormat uses the answer to
// tell an empty storage from one it can convert from.
bool RawImageStorage::hasAnyData() const
{
    bool any = false;
#define ORU_RAW_ANY(name, T, C) any = any || static_cast<bool>(_data##name);
    ORU_RAW_IMAGE_FORMATS(ORU_RAW_ANY)
#undef ORU_RAW_ANY
    return any;
}

// Drops the storage's own reference and nothing else; the caller must follow with setFormats, or
// the atomics would still name a buffer that is gone. PfInvalid is accepted, so callers can pass
// the cached format without checking that there is one.
void RawImageStorage::releaseFormatData(PixelFormat format)
{
    if (format == PfInvalid)
        return;
    const bool known = withFormat(format, [this](auto pf) { member<decltype(pf)::value>().reset(); });
    ORU_ASSERT(known);
}

void RawImageStorage::releaseAllData()
{
#define ORU_RAW_RELEASE(name, T, C) _data##name.reset();
    ORU_RAW_IMAGE_FORMATS(ORU_RAW_RELEASE)
#undef ORU_RAW_RELEASE
}

// Publishes a new pair of formats and tells the manager only about the slots that changed. Going
// from (RGBA8, RGB8) to (RGBA8, PfInvalid) removes the RGB8 record and leaves the RGBA8 one alone.
// New buffers must be in place and the dimensions final before the call, because the records are
// added with byteSize.
void RawImageStorage::setFormats(PixelFormat current, PixelFormat cached)
{
    const auto oldCurrent = static_cast<PixelFormat>(_currentPixelFormat.load());
    const auto oldCached = static_cast<PixelFormat>(_cachedPixelFormat.load());
    const bool currentChanged = current != oldCurrent;
    const bool cachedChanged = cached != oldCached;
    if (!currentChanged && !cachedChanged)
        return;
    // A storage that never got its first owner has no identity with the manager.
    const bool recorded = !_selfRef.isNull();
    ImageStorageManager* manager = recorded ? ImageStorageManager::instance() : nullptr;
    if (currentChanged && oldCurrent != PfInvalid && manager)
        manager->removeStorage(_selfRef, oldCurrent);
    if (cachedChanged && oldCached != PfInvalid && manager)
        manager->removeStorage(_selfRef, oldCached);
    // Stored even when there is no manager to inform, since the conversion logic depends on these
    // values too.
    _currentPixelFormat = current;
    _cachedPixelFormat = cached;
    if (!manager)
        return;
    const text::FastString name(RawStorageTypeName);
    if (currentChanged && current != PfInvalid)
        manager->addStorage(name, _selfRef.lock(), current, byteSize(current));
    if (cachedChanged && cached != PfInvalid)
        manager->addStorage(name, _selfRef.lock(), cached, byteSize(cached));
}

// Makes the format available and returns whether it is the current one. False is therefore also
// the normal answer for a cached or freshly converted copy, not just for an unsupported format.
// The mutex must be held.
bool RawImageStorage::switchToFormat(PixelFormat format)
{
    // With no pixels to convert from, the requested format simply becomes the current one.
    if (!hasAnyData()) {
        const bool known = withFormat(format, [this](auto pf) {
            member<decltype(pf)::value>() = AdapterFor<decltype(pf)::value>::create(_width, _height);
        });
        ORU_ASSERT(known);
        if (!known)
            return false;
        setFormats(format, PfInvalid);
        return true;
    }
    const auto current = static_cast<PixelFormat>(_currentPixelFormat.load());
    const auto cached = static_cast<PixelFormat>(_cachedPixelFormat.load());
    ImageStorageManager* manager = _selfRef.isNull() ? nullptr : ImageStorageManager::instance();
    if (format == current) {
        if (manager)
            manager->touchStorage(_selfRef, format);
        return true;
    }
    if (format == cached) {
        if (manager)
            manager->touchStorage(_selfRef, format);
        return false;
    }
    // The old cached copy goes before the new one is made, so a third buffer is never held by the
    // storage. The formats are updated at once as well: if the conversion throws, they still
    // describe what is left, the current copy alone. With current RGBA8 and cached Lum8, a request
    // for RGB32F passes through (RGBA8, PfInvalid) and ends at (RGBA8, RGB32F).
    releaseFormatData(cached);
    setFormats(current, PfInvalid);
    const bool known = withFormat(format, [this](auto pf) { convertTo<decltype(pf)::value>(member<decltype(pf)::value>()); });
    if (!known) {
        ORU_LOG(debug::LogCritical, "Trying to switch TO unsupported pixel format: %*") % pixelFormatToString(format);
        ORU_ASSERT(false);
        return false;
    }
    setFormats(current, format);
    return false;
}

bool RawImageStorage::readCurrentPixels(PixelReader reader, void* context)
{
    // The reader is a plain function pointer, so these 26 source cases are compiled once; as a
    // template on the target format they would become 26 x 26 = 676. The data pointer is good for
    // the duration of the reader call, while the local view holds the buffer.
    const std::uint32_t source = static_cast<std::uint32_t>(_currentPixelFormat.load());
    return withFormat(source, [&](auto spf) {
        constexpr std::uint32_t S = decltype(spf)::value;
        auto view = member<S>()->getImageData(1);
        reader(context, view->data(), S, view->stride(), static_cast<std::uint64_t>(view->width()),
               static_cast<std::uint64_t>(view->height()));
    });
}

// The source format is dispatched once in readCurrentPixels, not once per target format here.
template <std::uint32_t PF> void RawImageStorage::convertTo(util::SharedPtr<AdapterFor<PF>>& target)
{
    using T = typename PixelFormatTraits<PF>::DataType;
    constexpr int C = PixelFormatTraits<PF>::NumChannels;
    // The lambda captures nothing, which is what lets it convert to a function pointer; the target
    // travels through context instead. The target is assigned only after the conversion has
    // finished, so an exception leaves it as it was.
    const PixelReader convert = [](void* context, const void* data, std::uint32_t format, std::uint64_t stride,
                                   std::uint64_t width, std::uint64_t height) {
        *static_cast<util::SharedPtr<AdapterFor<PF>>*>(context) =
            createConvertedImageData<T, C>(PF, data, format, stride, width, height);
    };
    const bool known = readCurrentPixels(convert, &target);
    if (!known) {
        ORU_LOG(debug::LogCritical, "Trying to switch FROM an unsupported pixel format");
        ORU_ASSERT(false);
    }
}

template <class T, int C>
util::SharedPtr<ImageDataAdapter<T, C>> createConvertedImageData(std::uint32_t format, const void* src,
                                                                 std::uint32_t srcFormat, std::uint64_t srcStride,
                                                                 std::uint64_t width, std::uint64_t height)
{
    // T and C do not identify a format, RGBA8 and BGRA8 being the same type, so both formats are
    // passed on as run-time values in the descriptors.
    auto adapter = ImageDataAdapter<T, C>::create(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    // The conversion writes every sample: recycled memory need not be cleared first.
    auto view = [&] {
        // The lambda exists to limit this scope object to the one getImageData call; it is gone
        // before the conversion runs.
        const memorymanager::nmFillScope filled;
        return adapter->getImageData(0);
    }();
    // The strides may differ, as each side brings its own, but width and height are the same on
    // both: this changes format and never scales.
    const ImageDataDesc dst{static_cast<std::int32_t>(format), view->stride(), width, height};
    const ImageDataDesc srcDesc{static_cast<std::int32_t>(srcFormat), srcStride, width, height};
    convertImageData(dst, view->data(), srcDesc, src);
    return adapter;
}

template <std::uint32_t PF> RawImageStorage::ViewFor<PF> RawImageStorage::getData()
{
    sync::ScopedLock lock(_mutex);
    // The result is ignored because the member is filled whether the format is current or cached.
    // There is one cache slot, so with current RGBA8, alternating reads of RGB8 and Lum8 convert
    // again each time.
    switchToFormat(static_cast<PixelFormat>(PF));
    return member<PF>()->getImageData(1);
}

// Leaves PF as the sole format held, with the mutex held by the caller. The existing pixels are
// converted first, so a writer that changes only part of the image keeps the rest.
template <std::uint32_t PF> void RawImageStorage::writeAccess()
{
    const bool isCurrent = switchToFormat(static_cast<PixelFormat>(PF));
    const auto current = static_cast<PixelFormat>(_currentPixelFormat.load());
    const auto cached = static_cast<PixelFormat>(_cachedPixelFormat.load());
    if (isCurrent) {
        // A conversion made earlier would no longer match once the caller writes to the current
        // copy.
        releaseFormatData(cached);
        setFormats(current, PfInvalid);
    } else {
        // PF was the cached copy and takes over as current. Writing RGB8 to an RGBA8 storage goes
        // from (RGBA8, RGB8) through (PfInvalid, RGB8) to (RGB8, PfInvalid).
        releaseFormatData(current);
        setFormats(PfInvalid, cached);
        setFormats(static_cast<PixelFormat>(PF), PfInvalid);
    }
}

template <std::uint32_t PF> RawImageStorage::ViewFor<PF> RawImageStorage::getDataTarget()
{
    sync::ScopedLock lock(_mutex);
    writeAccess<PF>();
    return member<PF>()->getImageData(0);
}

// Replaces the content with a copy of data and takes over its dimensions. Unlike getDataTarget it
// never converts the old pixels, which makes it the cheaper way to overwrite a whole image. A null
// view is refused and changes nothing.
template <std::uint32_t PF> void RawImageStorage::setData(const ViewFor<PF>& data)
{
    sync::ScopedLock lock(_mutex);
    if (!ORU_VERIFY(data))
        return;
    releaseAllData();
    member<PF>() = AdapterFor<PF>::create(data->width(), data->height());
    _width = data->width();
    _height = data->height();
    member<PF>()->getImageData(0)->copyRectFrom(math::Vec2i(0, 0), data, math::Recti(0, 0, data->width(), data->height()));
    // Comes after the new width and height are set, because the size recorded with the manager is
    // computed from them.
    setFormats(static_cast<PixelFormat>(PF), PfInvalid);
}

bool RawImageStorage::copyFrom(const Ptr& src, const math::Recti& srcrect, const math::Vec2i& dstoffset, unsigned flags)
{
    // Copying a storage onto itself would take its own mutex twice.
    if (!ORU_VERIFY(src.get() != this))
        return false;
    sync::ScopedLock lock(_mutex);
    // The intersection equals srcrect exactly when the rectangle lies wholly inside the source.
    ORU_ASSERT((srcrect & math::Recti(0, 0, src->width(), src->height())) == srcrect);
    ORU_ASSERT(dstoffset.x >= 0 && dstoffset.y >= 0);
    ORU_ASSERT(dstoffset.x + srcrect.width() <= _width);
    ORU_ASSERT(dstoffset.y + srcrect.height() <= _height);
    auto* raw = dynamic_cast<RawImageStorage*>(src.get());
    if (!raw)
        return false;
    // The copy is done in the source's current format, so the source need not convert; the
    // destination switches to it instead. Copying from RGB8 into an RGBA8 storage leaves the
    // destination holding RGB8 only, with its pixels outside the rectangle converted. An empty
    // source reports PfInvalid and ends in the unsupported branch below.
    const PixelFormat format = raw->getCurrentPixelFormat();
    const bool known = withFormat(format, [&](auto pf) {
        constexpr std::uint32_t F = decltype(pf)::value;
        auto source = raw->getData<F>();
        writeAccess<F>();
        auto target = member<F>()->getImageData(0);
        // copyRect clips what lies outside either buffer after reporting it.
        copyRect(target, source, srcrect, dstoffset, flags);
    });
    if (!known) {
        ORU_LOG(debug::LogWarning, "UNSUPPORTED image format to read from: %*") % pixelFormatToString(format);
        ORU_ASSERT(false);
        return false;
    }
    return true;
}

// Returns true only if a buffer was given up. It never waits for the mutex: this lock ranks before
// the manager's, so blocking here on behalf of the manager could deadlock with a thread that holds
// this mutex and is calling into it. A busy storage just answers false.
bool RawImageStorage::releaseFormat(PixelFormat f)
{
    if (!_mutex.tryLock())
        return false;
    bool result = false;
    try {
        util::SharedPtr<ImageTile> tile = _parent.lock();
        const auto current = static_cast<PixelFormat>(_currentPixelFormat.load());
        const auto cached = static_cast<PixelFormat>(_cachedPixelFormat.load());
        // The tile's own format is the one kept; the manager's records are keyed by format and stay.
        if (tile && tile->pixelFormat() == cached && f == current) {
            // Both buffers stay where they are and only their roles swap, which makes f the cached
            // copy that the next step releases. With a tile of RGBA8, current RGB8 and cached
            // RGBA8, asking for RGB8 ends at (RGBA8, PfInvalid) and returns true. Without the
            // swap, a request for the current format is declined.
            _currentPixelFormat = cached;
            _cachedPixelFormat = current;
        }
        // The PfInvalid test matters when nothing is cached: a request for PfInvalid would
        // otherwise match the empty slot and report a release.
        if (f == static_cast<PixelFormat>(_cachedPixelFormat.load()) && f != PfInvalid) {
            releaseFormatData(f);
            setFormats(static_cast<PixelFormat>(_currentPixelFormat.load()), PfInvalid);
            result = true;
        }
    } catch (...) {
        // tryLock leaves no guard object behind, so the mutex has to be released by hand on this
        // path as well.
        _mutex.unlock();
        throw;
    }
    _mutex.unlock();
    return result;
}

ImageStorage::Ptr RawImageStorageHandler::createFromRawStorage(const util::SharedPtr<RawImageStorage>&, PixelFormat,
                                                               const util::WeakPtr<ImageTile>&, const ImageTileParams&)
{
    ORU_ASSERT(false);
    return {};
}

// The template bodies live in this file while the header's inline accessors call them from other
// translation units, so each listed format must be instantiated here or those calls would not
// link. A format added to the list is picked up automatically.
#define ORU_RAW_INSTANTIATE(name, T, C)                                                            \
    template RawImageStorage::ViewFor<Pf##name> RawImageStorage::getData<Pf##name>();              \
    template RawImageStorage::ViewFor<Pf##name> RawImageStorage::getDataTarget<Pf##name>();        \
    template void RawImageStorage::setData<Pf##name>(const ViewFor<Pf##name>&);
ORU_RAW_IMAGE_FORMATS(ORU_RAW_INSTANTIATE)
#undef ORU_RAW_INSTANTIATE

#define ORU_RAW_INSTANTIATE_CONVERT(name, T, C)                                                    \
    template util::SharedPtr<ImageDataAdapter<T, C>> createConvertedImageData<T, C>(                \
        std::uint32_t, const void*, std::uint32_t, std::uint64_t, std::uint64_t, std::uint64_t);
// One per adapter type: the one-channel and 8-bit four-channel types are shared.
ORU_RAW_INSTANTIATE_CONVERT(Lum8, std::uint8_t, 1)
ORU_RAW_INSTANTIATE_CONVERT(Lum16, std::uint16_t, 1)
ORU_RAW_INSTANTIATE_CONVERT(Lum32, std::uint32_t, 1)
ORU_RAW_INSTANTIATE_CONVERT(Lum16F, Half, 1)
ORU_RAW_INSTANTIATE_CONVERT(Lum32F, float, 1)
ORU_RAW_INSTANTIATE_CONVERT(RGB8, std::uint8_t, 3)
ORU_RAW_INSTANTIATE_CONVERT(RGB16, std::uint16_t, 3)
ORU_RAW_INSTANTIATE_CONVERT(RGB32, std::uint32_t, 3)
ORU_RAW_INSTANTIATE_CONVERT(RGB16F, Half, 3)
ORU_RAW_INSTANTIATE_CONVERT(RGB32F, float, 3)
ORU_RAW_INSTANTIATE_CONVERT(RGBA8, std::uint8_t, 4)
ORU_RAW_INSTANTIATE_CONVERT(RGBA16, std::uint16_t, 4)
ORU_RAW_INSTANTIATE_CONVERT(RGBA32, std::uint32_t, 4)
ORU_RAW_INSTANTIATE_CONVERT(RGBA16F, Half, 4)
ORU_RAW_INSTANTIATE_CONVERT(RGBA32F, float, 4)
#undef ORU_RAW_INSTANTIATE_CONVERT

} // namespace oru::imaging
