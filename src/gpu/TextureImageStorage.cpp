/*
 * Keeps image tile pixels in GPU textures and connects that storage kind to the imaging framework.
 * The handler builds a storage on the GL thread, selfPointer gives it its owning pointer, and the
 * storage manager then counts its bytes. Uploads, copies and read-backs pick a transfer format at
 * run time, turn it into a compile-time tag, and retry after freeing GPU memory when an allocation
 * fails. When the last owner lets go, the storage passes to a process-wide collector, and collect
 * destroys it later. Code needing both collector locks takes the instance mutex before the entry
 * mutex.
 */
#include "gpu/TextureImageStorage.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "debugext/ThreadDebugUnit.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "imaging/ImageDataOps.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/RawImageStorage.h"
#include "thread/JobDispatcher.h"

#include <atomic>
#include <mutex>
#include <new>
#include <type_traits>

namespace oru::gpu {

using imaging::PixelFormat;
using imaging::RawImageStorage;

namespace {

// Upper bound on tries in the allocation loops below; when all of them fail, the operation throws
// std::bad_alloc.
constexpr int kAttempts = 10;
constexpr int kGpuArea = imaging::ImageStorageManager::GpuMemory;

// Read and written only under s_instanceMutex. Null before create and after destroy, and the
// collector's methods must cope with both.
TextureStorageCollector* s_instance = nullptr;
std::mutex s_instanceMutex;
// Atomic because read-backs load it on whatever thread asks for them, without taking a lock. While
// it is null, a read-back off the GL thread yields no image.
std::atomic<thread::JobDispatcher*> s_dispatcher{nullptr};

// False also when there is no renderer at all, so callers that get true know that one existed at
// that moment.
bool onGLThread()
{
    util::SharedPtr<Renderer> r = renderer();
    return r && r->isValidRenderThread();
}

// Makes room after a failed allocation: the manager is asked for the given number of bytes in the
// GPU area, then the renderer drops its texture cache. Either step is skipped if its object does
// not exist, and nothing reports how much was gained, so callers simply try again.
void freeGpuMemory(std::uint64_t bytes)
{
    if (imaging::ImageStorageManager* m = imaging::ImageStorageManager::instance()) {
        m->limitToCurrentConsumption(kGpuArea);
        m->freeMemory(kGpuArea, bytes);
    }
    if (util::SharedPtr<Renderer> r = renderer())
        r->clearTextureCache();
}

// Calls fn with std::integral_constant<std::uint32_t, PF> for the thirteen transfer formats; any
// other is reported and handled as 8-bit RGBA.
template <class Fn> void withTransferFormat(PixelFormat pf, Fn&& fn)
{
// Each case passes the format as a type, so the generic lambda given as fn is compiled once per
// format and can use the value as a template argument. A new transfer format needs a line in the
// switch, or it ends in the default branch.
#define ORU_CASE(name)                                                                                       \
    case imaging::Pf##name:                                                                                  \
        fn(std::integral_constant<std::uint32_t, imaging::Pf##name>());                                      \
        return;
    switch (pf) {
        ORU_CASE(Red8)
        ORU_CASE(Red16)
        ORU_CASE(Red16F)
        ORU_CASE(Red32F)
        ORU_CASE(RGB8)
        ORU_CASE(RGB16)
        ORU_CASE(RGB16F)
        ORU_CASE(RGB32F)
        ORU_CASE(RGBA8)
        ORU_CASE(RGBA16)
        ORU_CASE(RGBA16F)
        ORU_CASE(RGBA32F)
        ORU_CASE(BGRA8)
    default:
        ORU_ASSERT(false);
        fn(std::integral_constant<std::uint32_t, imaging::PfRGBA8>());
    }
#undef ORU_CASE
}

// The channel count selects the upload call, but RGBA8 and BGRA8 both have four channels. Only the
// PF tag tells those two apart, which is why it is passed along with the image type.
template <std::uint32_t PF, class T, int C>
void uploadRegion(Texture& tex, const util::SharedPtr<imaging::ImageData<T, C>>& img, const math::Recti& r,
                  const math::Vec2i& pos)
{
    if constexpr (C == 1)
        tex.uploadRed(img, r, pos);
    else if constexpr (C == 3)
        tex.uploadRGB(img, r, pos);
    else if constexpr (PF == imaging::PfBGRA8)
        tex.uploadBGRA(img, r, pos);
    else
        tex.uploadRGBA(img, r, pos);
}

template <std::uint32_t PF, class T, int C>
void readBackInto(TextureTarget& target, const util::SharedPtr<imaging::ImageData<T, C>>& img, const math::Recti& r)
{
    if constexpr (PF == imaging::PfBGRA8)
        target.readBackBGRA(img, r);
    else
        target.readBack(img, r);
}

// Mirrored copies go through this thread's reusable memory.
std::uint8_t* scratch(std::uint64_t bytes)
{
    // One buffer per thread, so no lock is needed. It grows to the largest request and keeps that
    // size until the thread ends. The returned pointer holds only until the next call on the same
    // thread, which may move the buffer or overwrite its contents.
    thread_local std::vector<std::uint8_t> buffer;
    if (buffer.size() < bytes)
        buffer.resize(bytes);
    return buffer.data();
}

class TextureImageStorageHandler : public imaging::ImageStorageHandler
{
public:
    bool supportsReadBack() const override { return true; }

    imaging::ImageStorage::Ptr createFromRawStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat format,
                                                    const util::WeakPtr<imaging::ImageTile>& parent,
                                                    const imaging::ImageTileParams& params) override
    {
        // Off the GL thread this asserts and returns an empty pointer, while createStorage below
        // returns the empty pointer silently. Callers have to handle an empty result from both.
        if (!onGLThread()) {
            ORU_ASSERT_MSG(false, "Trying to create a texture from a non-gl thread!");
            return {};
        }
        return registered(new TextureImageStorage(raw, format, parent, toDrawParameters(params)));
    }

    imaging::ImageStorage::Ptr createStorage(const math::Vec2i& size, PixelFormat format,
                                             const util::WeakPtr<imaging::ImageTile>& parent,
                                             const imaging::ImageTileParams& params) override
    {
        if (!onGLThread())
            return {};
        return registered(new TextureImageStorage(size, format, parent, toDrawParameters(params)));
    }

private:
    // selfPointer comes first because it sets up the owner that the manager is given and the weak
    // reference that reRegister needs later. The format and byte count are read from the finished
    // storage, since the constructor may have chosen another format than the one requested.
    static imaging::ImageStorage::Ptr registered(TextureImageStorage* storage)
    {
        imaging::ImageStorage::Ptr p = storage->selfPointer();
        imaging::ImageStorageManager::instance()->addStorage(text::FastString(imaging::TextureStorageTypeName), p,
                                                             storage->getCurrentPixelFormat(),
                                                             storage->memoryConsumption());
        return p;
    }
};

} // namespace

DrawParameters toDrawParameters(const imaging::ImageTileParams& p)
{
    return DrawParameters(static_cast<std::int32_t>(p.mipmap), static_cast<std::int32_t>(p.min),
                          static_cast<std::int32_t>(p.mag));
}

void TextureImageStorage::setJobDispatcher(thread::JobDispatcher* dispatcher)
{
    s_dispatcher.store(dispatcher);
}

// Builds the target, uploads the whole raw image at the origin and then makes the mip levels, all
// inside one attempt. An allocation failure at any of these steps therefore starts again with a
// new target.
TextureImageStorage::TextureImageStorage(const util::SharedPtr<RawImageStorage>& raw, PixelFormat format,
                                         const util::WeakPtr<imaging::ImageTile>& parent, const DrawParameters& params)
    : ImageStorage(parent), _pixelFormat(format)
{
    util::SharedPtr<Renderer> r = renderer();
    if (!r || !r->isValidRenderThread())
        ::oru::assertionFailed(ORU_ASSERT_TEXT(renderer()->isValidRenderThread()));
    // Checked apart from the assertion above, so that a missing renderer or raw image ends in an
    // exception before either pointer is used.
    if (!r || !raw)
        throw std::bad_alloc();
    // Filled in by chooseTextureFormat with the parameters the texture really gets. Mipmapping is
    // read from here and not from params, because the renderer may decide differently from the
    // request.
    DrawParameters local(0, 0, 0);
    _pixelFormat = r->chooseTextureFormat(format, params, local);
    const bool mipmapped = local.isMipmapped();
    const math::Vec2i size(raw->width(), raw->height());
    // Used only as the amount to free after a failed attempt.
    const std::uint64_t bytes = r->estimateTextureMemory(size, _pixelFormat, mipmapped);
    const PixelFormat upload = r->getUploadFormat(raw->getCurrentPixelFormat(), _pixelFormat);
    for (int attempt = 0; attempt < kAttempts && !_target; ++attempt) {
        try {
            _target = r->createTextureTarget(size, _pixelFormat, local);
            util::SharedPtr<Texture> tex = _target->texture();
            withTransferFormat(upload, [&](auto pf) {
                auto view = raw->getData<decltype(pf)::value>();
                uploadRegion<decltype(pf)::value>(*tex, view, math::Recti(0, 0, view->width(), view->height()),
                                                  math::Vec2i(0, 0));
            });
            // Must follow the upload, as the levels are computed from the pixels of the base
            // level.
            if (mipmapped)
                tex->generateMipmaps();
        } catch (const std::bad_alloc& e) {
            ORU_LOG(debug::LogError, "std::bad_alloc(%*) while creating texture.") % e.what();
            // The target may already exist when the upload or the mip levels fail. Dropping it
            // releases that texture before more memory is freed, and it also keeps the loop going,
            // since the loop stops as soon as _target is set.
            _target.reset();
            freeGpuMemory(bytes);
        }
    }
    if (!_target) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogError, "std::bad_alloc(): Could not allocate texture!");
        throw std::bad_alloc();
    }
}

// Creates a target of the given size without uploading pixels or building mip levels; the contents
// are left to later copies or rendering.
TextureImageStorage::TextureImageStorage(const math::Vec2i& size, PixelFormat format,
                                         const util::WeakPtr<imaging::ImageTile>& parent, const DrawParameters& params)
    : ImageStorage(parent), _pixelFormat(format)
{
    util::SharedPtr<Renderer> r = renderer();
    if (!r || !r->isValidRenderThread())
        ::oru::assertionFailed(ORU_ASSERT_TEXT(renderer()->isValidRenderThread()));
    if (!r)
        throw std::bad_alloc();
    DrawParameters local(0, 0, 0);
    _pixelFormat = r->chooseTextureFormat(format, params, local);
    const std::uint64_t bytes = r->estimateTextureMemory(size, _pixelFormat, local.isMipmapped());
    // With an estimate of 4 MB, the first failure asks for 4 MB, the second for 8 MB, the third
    // for 16 MB, and the tenth for 4 << 9 = 2048 MB.
    for (int attempt = 0; attempt < kAttempts && !_target; ++attempt) {
        try {
            _target = r->createTextureTarget(size, _pixelFormat, local);
        } catch (const std::bad_alloc& e) {
            ORU_LOG(debug::LogError, "std::bad_alloc(%*) while creating texture.") % e.what();
            _target.reset();
            // Ask for more each time: an empty texture is often wanted where memory is tight.
            freeGpuMemory(bytes << attempt);
        }
    }
    if (!_target) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogError, "std::bad_alloc(): Could not allocate texture!");
        throw std::bad_alloc();
    }
}

TextureImageStorage::~TextureImageStorage()
{
    if (_target && !_target.unique())
        ORU_LOG(debug::LogWarning, "TextureTarget not unique on ~TextureImageStorage!");
    // This extra reference keeps the texture alive while the target is released, so the target
    // goes first and the texture after it. Both go here only if nobody else holds them.
    util::SharedPtr<Texture> tex = _target ? _target->texture() : nullptr;
    _target.reset();
    tex.reset();
}

// The pointer's deleter does not delete: it hands the storage to the collector, so the last owner
// may let go on any thread. Call this once per storage, because a second call would start a
// separate group of owners and hand the same object over twice.
imaging::ImageStorage::Ptr TextureImageStorage::selfPointer()
{
    imaging::ImageStorage* self = this;
    Ptr ptr(self, util::Function0<void>([self] { TextureStorageCollector::handOver(self); }));
    _selfRef = ptr;
    return ptr;
}

std::int32_t TextureImageStorage::width() const
{
    return _target ? _target->size().x : 0;
}

std::int32_t TextureImageStorage::height() const
{
    return _target ? _target->size().y : 0;
}

util::SharedPtr<Texture> TextureImageStorage::texture() const
{
    return _target ? _target->texture() : nullptr;
}

// An estimate from the renderer, not a measured size. It is 0 without a target or a renderer.
std::uint64_t TextureImageStorage::memoryConsumption() const
{
    util::SharedPtr<Texture> tex = texture();
    if (!tex)
        return 0;
    util::SharedPtr<Renderer> ren = renderer();
    if (!ORU_VERIFY(ren))
        return 0;
    return ren->estimateTextureMemory(tex->size(), tex->pixelFormat(), _target->getDrawParameters().isMipmapped());
}

// The manager files a storage under its pixel format, so the old entry must be removed with the
// format it was added under. The new entry is added only while an owner is left; once the last one
// has let go, lock gives nothing and the storage stays out of the manager.
void TextureImageStorage::reRegister(PixelFormat oldFormat, PixelFormat newFormat, std::uint64_t bytes)
{
    imaging::ImageStorageManager* m = imaging::ImageStorageManager::instance();
    m->removeStorage(_selfRef, oldFormat);
    if (Ptr self = _selfRef.lock())
        m->addStorage(text::FastString(imaging::TextureStorageTypeName), self, newFormat, bytes);
}

// Applies new filter and mipmap settings, in place if the texture allows it and otherwise by
// moving the pixels to a new target. After such a move, target() and texture() return other
// objects, and pointers fetched earlier still refer to the old ones.
void TextureImageStorage::setParams(const imaging::ImageTileParams& params)
{
    util::SharedPtr<Renderer> r = renderer();
    if (!r || !r->isValidRenderThread()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(renderer()->isValidRenderThread()));
        return;
    }
    util::SharedPtr<Texture> tex = texture();
    if (!tex)
        return;
    DrawParameters d(0, 0, 0);
    // Called for the adjusted draw parameters in d; the returned format is ignored, because the
    // texture keeps the one it has.
    r->chooseTextureFormat(tex->pixelFormat(), toDrawParameters(params), d);
    if (tex->compatibleDrawParameters(d)) {
        _target->setDrawParameters(d);
        if (d.isMipmapped())
            tex->generateMipmaps();
        return;
    }
    // Mip levels wanted on a texture made without them: a mipmapped copy replaces it.
    util::SharedPtr<TextureTarget> fresh = r->createTextureTarget(_target->size(), tex->pixelFormat(), d);
    const std::uint64_t bytes = r->estimateTextureMemory(tex->size(), tex->pixelFormat(), d.isMipmapped());
    // The copy reads from _target, so it has to happen before the member is replaced. The mip
    // levels come after it because they are derived from the copied pixels.
    r->copyTextureTarget(fresh, _target, math::Recti(tex->texSize()), math::Vec2i(0, 0));
    _target = fresh;
    if (d.isMipmapped())
        fresh->texture()->generateMipmaps();
    reRegister(_pixelFormat, fresh->texture()->pixelFormat(), bytes);
}

void TextureImageStorage::refresh()
{
    if (!onGLThread())
        return;
    util::SharedPtr<Texture> tex = texture();
    if (!tex || !tex->getDrawParameters().isMipmapped())
        return;
    // Asked for explicitly after the pixels changed: build the levels again.
    tex->rebuildMipmaps();
}

// Swaps in a target made elsewhere. An empty target is accepted: width and height then become 0,
// and _pixelFormat keeps its last value.
void TextureImageStorage::setTarget(const util::SharedPtr<TextureTarget>& target)
{
    if (target == _target)
        return;
    _target = target;
    util::SharedPtr<Texture> tex = texture();
    if (!tex)
        return;
    const PixelFormat texFormat = tex->pixelFormat();
    if (texFormat != _pixelFormat) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(_pixelFormat == _target->texture()->pixelFormat()));
        ORU_ASSERT(_pixelFormat != imaging::PfInvalid);
        if (texFormat == imaging::PfInvalid)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(_target->texture()->pixelFormat() != PfInvalid));
        util::SharedPtr<Renderer> r = renderer();
        const std::uint64_t bytes =
            r ? r->estimateTextureMemory(_target->size(), texFormat, _target->getDrawParameters().isMipmapped()) : 0;
        // Runs before _pixelFormat is updated below, since the manager entry has to be found under
        // the old format.
        reRegister(_pixelFormat, texFormat, bytes);
    }
    _pixelFormat = texFormat;
}

bool TextureImageStorage::copyFrom(const Ptr& source, const math::Recti& srcrect, const math::Vec2i& dstoffset,
                                   unsigned flags)
{
    if (!source)
        return false;
    // Intersecting with the source bounds leaves the rectangle unchanged only if it lies fully
    // inside. For a source 100 wide, a rectangle from x 90 to 110 is cut to 90 to 100, differs
    // from srcrect and triggers the assertion.
    if (!((srcrect & math::Recti(0, 0, source->width(), source->height())) == srcrect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((srcrect & math::Recti(0, 0, src->width(), src->height())) == srcrect));
    ORU_ASSERT(dstoffset.x >= 0 && dstoffset.y >= 0);
    ORU_ASSERT(dstoffset.x + srcrect.width() <= width());
    ORU_ASSERT(dstoffset.y + srcrect.height() <= height());
    auto* raw = dynamic_cast<RawImageStorage*>(source.get());
    auto* tex = dynamic_cast<TextureImageStorage*>(source.get());
    // A kind this storage cannot copy from: the tile tries its next storage.
    if (!raw && !tex)
        return false;
    if (!onGLThread())
        return false;
    util::SharedPtr<Renderer> r = renderer();
    util::SharedPtr<Texture> own = texture();
    if (!own)
        return false;
    // The destination's own estimated size, taken as the amount to free whenever an attempt runs
    // out of memory.
    const std::uint64_t bytes =
        r->estimateTextureMemory(own->size(), own->pixelFormat(), _target->getDrawParameters().isMipmapped());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        try {
            // Each attempt repeats the whole copy, which is harmless because the same pixels are
            // written to the same place. Only std::bad_alloc leads to a retry; other exceptions go
            // straight to the caller.
            return tex ? copyFromTexture(*tex, srcrect, dstoffset, flags) : copyFromRaw(*raw, srcrect, dstoffset, flags);
        } catch (const std::bad_alloc&) {
            ORU_LOG(debug::LogError, "std::bad_alloc caught!");
            // The target keeps its pixels: only other GPU memory is freed before the next attempt.
            freeGpuMemory(bytes);
        }
    }
    ORU_LOG(debug::LogError, "Can't get passed std::bad_alloc! crash is iminent.");
    throw std::bad_alloc();
}

// Uploads directly when no flags are set. Otherwise the rectangle is first mirrored in CPU memory,
// as the upload calls take no flip flags. The caller has already made sure that this is the GL
// thread and that a texture exists.
bool TextureImageStorage::copyFromRaw(RawImageStorage& raw, const math::Recti& srcrect, const math::Vec2i& dstoffset,
                                      unsigned flags)
{
    util::SharedPtr<Renderer> r = renderer();
    util::SharedPtr<Texture> tex = texture();
    const PixelFormat upload = r->getUploadFormat(raw.getCurrentPixelFormat(), tex->pixelFormat());
    withTransferFormat(upload, [&](auto pf) {
        constexpr std::uint32_t PF = decltype(pf)::value;
        auto view = raw.getData<PF>();
        using Image = typename std::remove_reference_t<decltype(*view)>;
        using T = typename Image::DataType;
        constexpr int C = Image::NumChannels;
        if (flags == 0) {
            uploadRegion<PF>(*tex, view, srcrect, dstoffset);
            return;
        }
        if (!math::Recti(math::Vec2i(view->width(), view->height())).contains(srcrect))
            ::oru::assertionFailed(ORU_ASSERT_TEXT(Recti(Vec2i(src->width(), src->height())).contains(srcrect)));
        // The rectangle keeps its coordinates in the scratch image.
        const std::int32_t w = srcrect.xmax(), h = srcrect.ymax();
        // Counted in elements of T, not in bytes, hence the factor sizeof(T) in the scratch size
        // below.
        const std::uint64_t stride = Image::computeStride(w, sizeof(T), C, 32);
        auto* memory = reinterpret_cast<T*>(scratch(stride * static_cast<std::uint64_t>(h) * sizeof(T)));
        auto mirrored = Image::createOnBuffer(w, h, memory, stride, false);
        imaging::copyRect<T, C>(mirrored, view, srcrect, srcrect.mins, flags);
        uploadRegion<PF>(*tex, mirrored, srcrect, dstoffset);
    });
    return true;
}

// Copies on the GPU by drawing the source texture into this storage's target. Mirroring costs no
// extra pass, since it is done by the projection alone.
bool TextureImageStorage::copyFromTexture(TextureImageStorage& src, const math::Recti& srcrect,
                                          const math::Vec2i& dstoffset, unsigned flags)
{
    const int w = srcrect.width(), h = srcrect.height();
    const math::Recti rect(dstoffset, dstoffset + math::Vec2i(w, h));
    if (!((math::Recti(math::Vec2i(src.width(), src.height())) & srcrect) == srcrect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(Vec2i(src->width(), src->height())) & srcrect) == srcrect));
    if (!((math::Recti(math::Vec2i(width(), height())) & rect) == rect))
        ::oru::assertionFailed(ORU_ASSERT_TEXT((Recti(Vec2i(width(), height())) & rect) == rect));
    util::SharedPtr<Drawer> d = _target->beginRender();
    // Ends the render pass on every way out. If drawing throws std::bad_alloc, copyFrom catches it
    // and tries again, and the next beginRender must not meet a pass that is still open.
    struct EndRender
    {
        TextureTarget& t;
        ~EndRender() { t.endRender(); }
    } end{*_target};
    // Viewport and clip are both limited to the destination rectangle, so the drawing below can
    // use coordinates from 0 to w and 0 to h, and pixels outside the rectangle stay as they are.
    d->setViewport(rect);
    d->setClipRect(rect);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const bool hflip = flags & imaging::HFlip, vflip = flags & imaging::VFlip;
    // Swapping the two bounds of an axis mirrors it. For w = 64 the horizontal range is normally 0
    // to 64; with HFlip it is 64 to 0, so x = 0 lands on the right edge.
    d->setProjection(hflip ? fw : 0.f, hflip ? 0.f : fw, vflip ? fh : 0.f, vflip ? 0.f : fh, -10.f, 10.f);
    // BlendCopy with a white colour is meant to replace the destination pixels, alpha included,
    // instead of mixing with them.
    d->drawTexturedRect(Rectd(Vec2d(0, 0), Vec2d(fw, fh)), src.texture(), Vec4f(1, 1, 1, 1),
                        Rectd(Vec2d(srcrect.xmin(), srcrect.ymin()), Vec2d(srcrect.xmax(), srcrect.ymax())),
                        BlendCopy);
    return true;
}

util::SharedPtr<RawImageStorage> TextureImageStorage::readBack(PixelFormat format,
                                                               const util::SharedPtr<RawImageStorage>& target)
{
    if (onGLThread())
        return readBackOnGLThread(target);
    thread::JobDispatcher* dispatcher = s_dispatcher.load();
    util::SharedPtr<RawImageStorage> result;
    if (dispatcher) {
        // The storage stays alive while the job runs: the caller holds it.
        TextureImageStorage* self = this;
        // The job calls readBack again, this time on the GL thread, where it takes the direct path
        // above. It writes to the local result by reference, so this function must not return
        // before waitForJob does. The calling thread is blocked meanwhile and must not hold a lock
        // that the GL thread needs.
        const std::int32_t id = dispatcher->addJob(
            util::Function0<void>([self, format, target, &result] { result = self->readBack(format, target); }),
            thread::JobDispatcher::GLJob);
        dispatcher->waitForJob(id);
    }
    // Reached with an empty result if there is no dispatcher or the storage has no texture; after
    // the assertion the caller gets the empty pointer.
    if (!result)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(ret));
    return result;
}

// Fills the given raw storage, or a new one of this storage's size if none is given, and returns
// it. Without a texture the result is empty.
util::SharedPtr<RawImageStorage> TextureImageStorage::readBackOnGLThread(const util::SharedPtr<RawImageStorage>& given)
{
    util::SharedPtr<Renderer> r = renderer();
    util::SharedPtr<Texture> tex = texture();
    if (!tex)
        return {};
    const std::uint64_t bytes =
        r->estimateTextureMemory(_target->size(), tex->pixelFormat(), _target->getDrawParameters().isMipmapped());
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        try {
            // Set anew in each attempt, so a raw storage created here is dropped after a failure,
            // while one supplied by the caller is used again.
            util::SharedPtr<RawImageStorage> d = given;
            if (!d)
                d = util::staticPointerCast<RawImageStorage>(
                    (new RawImageStorage(width(), height(), _parent))->selfPointer());
            withTransferFormat(r->getReadbackFormat(tex->pixelFormat()), [&](auto pf) {
                constexpr std::uint32_t PF = decltype(pf)::value;
                auto view = d->getDataTarget<PF>();
                readBackInto<PF>(*_target, view, math::Recti(0, 0, width(), height()));
            });
            return d;
        } catch (const std::bad_alloc&) {
            ORU_LOG(debug::LogError, "std::bad_alloc caught!");
            freeGpuMemory(bytes);
        }
    }
    ORU_LOG(debug::LogError, "std::bad_alloc(): Can't get passed std::bad_alloc! crash is iminent.");
    throw std::bad_alloc();
}

// ---- collector

void TextureStorageCollector::create()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (s_instance) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!_instance));
        return;
    }
    s_instance = new TextureStorageCollector();
}

bool TextureStorageCollector::exists()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Only a snapshot: another thread may create or destroy the collector as soon as the lock is
    // released.
    return s_instance != nullptr;
}

std::uint64_t TextureStorageCollector::entryCount()
{
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance)
        return 0;
    sync::ScopedLock entries(s_instance->_mutex);
    return s_instance->_nb_entries;
}

void TextureStorageCollector::handOver(imaging::ImageStorage* storage)
{
    // Its bytes leave the manager now, before the GL thread can see the entry and destroy it;
    // the texture goes at the next collection (without a collector, when `owned` goes below).
    storage->unregisterFromManager();
    // A plain owner without the handover deleter, so releasing this one really deletes the
    // storage.
    util::SharedPtr<imaging::ImageStorage> owned(storage);
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        if (s_instance) {
            sync::ScopedLock entries(s_instance->_mutex);
            s_instance->_entries.push_back(std::move(owned));
            ++s_instance->_nb_entries;
            if (debugext::ThreadDebugUnit* unit = debugext::ThreadDebugUnit::instance())
                unit->recordValue(text::FastString("TextureStorageCollector"),
                                  static_cast<double>(s_instance->_nb_entries));
        }
    }
    // owned is empty only if it was moved into the collector. On the GL thread the entry need not
    // wait, so it is collected at once; this comes after the block above because collect locks the
    // same non-recursive mutex.
    if (!owned && onGLThread())
        collect();
}

void TextureStorageCollector::collect()
{
    // Declared outside the locked block so that the storages outlive both locks. A destructor that
    // released another texture storage would get back to handOver, which could not take the
    // instance mutex if it were still held here.
    std::vector<util::SharedPtr<imaging::ImageStorage>> doomed;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        if (!s_instance)
            return;
        sync::ScopedLock entries(s_instance->_mutex);
        if (s_instance->_nb_entries == 0)
            return;
        auto& list = s_instance->_entries;
        for (auto it = list.begin(); it != list.end();) {
            // An entry that someone else also holds stays in the list and is looked at again at
            // the next collection.
            if (it->unique()) {
                doomed.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        s_instance->_nb_entries = list.size();
        if (debugext::ThreadDebugUnit* unit = debugext::ThreadDebugUnit::instance())
            unit->recordValue(text::FastString("TextureStorageCollector"), 0.0);
    }
    // Destroyed here, on the GL thread.
    doomed.clear();
}

// The pointer is cleared under the lock before the object is deleted, so a concurrent handOver
// either finishes first or finds no collector. Collect on the GL thread beforehand: the list is
// expected to be empty, and deleting the collector releases whatever it still holds on this
// thread.
void TextureStorageCollector::destroy()
{
    TextureStorageCollector* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        instance = s_instance;
        s_instance = nullptr;
    }
    if (!instance)
        return;
    ORU_ASSERT(instance->_nb_entries == 0);
    delete instance;
}

void registerTextureImageFormat()
{
    const text::FastString kind(imaging::TextureStorageTypeName);
    if (!imaging::isImageFormatRegistered(kind)) {
        // The mask has one bit per memory area, counted from 1, so area 2 gives 1 << 1 = 2.
        imaging::ImageStorageManager::instance()->registerStorageType(kind, 1u << (kGpuArea - 1));
        imaging::registerImageFormat(new TextureImageStorageHandler, kind);
        imaging::registerNativeGetter(text::FastString(NativeTextureTypeName), kind,
                                      [](const imaging::ImageStorage::Ptr& s, void* out) {
                                          // out must point to a live SharedPtr<Texture>, matching
                                          // the registered type name, as the void pointer is cast
                                          // without a check. A storage of another kind gives an
                                          // empty pointer.
                                          auto* t = dynamic_cast<TextureImageStorage*>(s.get());
                                          *static_cast<util::SharedPtr<Texture>*>(out) =
                                              t ? t->texture() : util::SharedPtr<Texture>();
                                      });
        imaging::registerNativeSetter(text::FastString(NativeTextureTargetTypeName), kind,
                                      [](const imaging::ImageStorage::Ptr& s, void* in) {
                                          // Unlike the getters, this does nothing at all for a
                                          // storage of another kind.
                                          if (auto* t = dynamic_cast<TextureImageStorage*>(s.get()))
                                              t->setTarget(*static_cast<util::SharedPtr<TextureTarget>*>(in));
                                      });
        imaging::registerNativeTargetGetter(text::FastString(NativeTextureTargetTypeName), kind,
                                            [](const imaging::ImageStorage::Ptr& s, void* out) {
                                                auto* t = dynamic_cast<TextureImageStorage*>(s.get());
                                                *static_cast<util::SharedPtr<TextureTarget>*>(out) =
                                                    t ? t->target() : util::SharedPtr<TextureTarget>();
                                            });
    }
    imaging::registerRestoreSource(imaging::TextureStorageTypeName, imaging::RawStorageTypeName);
    // Outside the check above, so a call after destroy creates a new collector even though the
    // kind is still registered. A call while a collector exists runs into the assertion in create.
    TextureStorageCollector::create();
}

} // namespace oru::gpu
