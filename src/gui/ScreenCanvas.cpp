#include "gui/ScreenCanvas.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace oru::gui {

namespace {

// Bytes r, g, b, a -> b, g, r, a, a word at a time: the compiler vectorises this form, where a
// byte-wise shuffle stays scalar and costs a millisecond per frame.
void swapRedBlueRow(const std::uint32_t* __restrict from, std::uint8_t* __restrict to, int w)
{
    for (int x = 0; x < w; ++x) {
        std::uint32_t v;
        std::memcpy(&v, from + x, 4);
        if constexpr (std::endian::native == std::endian::little)
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        else
            v = (v & 0x00FF00FFu) | ((v >> 16) & 0xFF00u) | ((v & 0xFF00u) << 16);
        std::memcpy(to + std::size_t(x) * 4, &v, 4);
    }
}

} // namespace

ScreenCanvas::ScreenCanvas(const util::SharedPtr<gpu::FramebufferTarget>& framebuffer,
                           const util::SharedPtr<gpu::TextureTarget>& textureTarget)
    : _framebuffer(framebuffer), _textureTarget(textureTarget)
{
    ORU_ASSERT(_framebuffer);
}

ScreenCanvas::~ScreenCanvas()
{
    _framebuffer = nullptr;
    _textureTarget = nullptr;
}

void ScreenCanvas::reset()
{
    _isRendering = false;
    CanvasGPU::reset();
}

bool ScreenCanvas::keepsContents() const
{
    return bool(_textureTarget);
}

void ScreenCanvas::beginFrame()
{
    ORU_ASSERT(!_isRendering);
    _isRendering = true;
    if (_textureTarget)
        beginRender(_textureTarget);
    else
        beginRender(_framebuffer);
}

void ScreenCanvas::endFrame(bool toFramebuffer)
{
    ORU_ASSERT(_isRendering);
    endRender();
    if (_textureTarget && toFramebuffer)
        copyToFramebuffer();
    _isRendering = false;
}

bool ScreenCanvas::readFrame(const Recti& rect, std::uint8_t* topLeft, std::size_t stride)
{
    if (_isRendering || !_textureTarget || !topLeft)
        return false;
    const math::Vec2i ts = _textureTarget->size();
    if (!ORU_VERIFY(rect.xmin() >= 0 && rect.ymin() >= 0 && rect.xmax() <= ts.x && rect.ymax() <= ts.y))
        return false;
    const int w = rect.width(), h = rect.height();
    if (w <= 0 || h <= 0)
        return true;
    // The texture's own layout comes back as a plain copy; turned into the screen's byte order and
    // row order here, in one pass (a read in another layout is a slow conversion in the renderer).
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    if (_readBuffer.size() < pixels)
        _readBuffer.resize(pixels);
    const auto data = imaging::ImageData<std::uint8_t, 4>::createOnBuffer(
        w, h, reinterpret_cast<std::uint8_t*>(_readBuffer.data()), std::size_t(w) * 4, false);
    // The texture counts rows from the bottom: the read gives the rectangle's lowest row first.
    _textureTarget->readBack(data, math::Recti(math::Vec2i(rect.xmin(), ts.y - rect.ymax()),
                                               math::Vec2i(rect.xmax(), ts.y - rect.ymin())));
    for (int row = 0; row < h; ++row)
        swapRedBlueRow(_readBuffer.data() + std::size_t(h - 1 - row) * std::size_t(w),
                       topLeft + std::size_t(row) * stride, w);
    return true;
}

void ScreenCanvas::copyToFramebuffer()
{
    const GuiVec2 sz = size();
    const util::SharedPtr<gpu::Texture> tex = _textureTarget->texture();
    const util::SharedPtr<gpu::Drawer> drawer = _framebuffer->beginRender();
    const float w = float(sz.x), h = float(sz.y);
    drawer->setViewport(Recti(math::Vec2i(0, 0), math::Vec2i(int(sz.x), int(sz.y))));
    drawer->setProjection(0.0f, w, 0.0f, h, -1.0f, 1.0f);
    if (tex) {
        const math::Vec2i ts = tex->size();
        // No blending: the framebuffer receives the texture's pixels unchanged.
        drawer->drawTexturedRect(gpu::Rectd(gpu::Vec2d(0, 0), gpu::Vec2d(w, h)), tex, gpu::Vec4f(1, 1, 1, 1),
                                 gpu::Rectd(gpu::Vec2d(0, 0), gpu::Vec2d(ts.x, ts.y)), gpu::BlendNone);
    }
    _framebuffer->endRender();
}

void ScreenCanvas::resize(math::Vec2i size)
{
    _framebuffer->resize(size);
    if (_textureTarget)
        _textureTarget->resize(size);
}

util::SharedPtr<imaging::Image> ScreenCanvas::screenshot()
{
    ORU_ASSERT(!_isRendering);
    if (_isRendering) {
        ORU_LOG(debug::LogError, "Screenshot asked for while rendering!!");
        return nullptr;
    }
    if (!_textureTarget) {
        ORU_LOG(debug::LogError, "Screenshot not available!");
        return nullptr;
    }
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    const util::SharedPtr<gpu::Texture> tex = _textureTarget->texture();
    if (!ORU_VERIFY(r && tex))
        return nullptr;
    const math::Vec2i sz = _textureTarget->size();
    util::SharedPtr<gpu::TextureTarget> copy = r->createTextureTarget(sz, tex->pixelFormat(), gpu::DrawParameters());
    if (!copy)
        return nullptr;
    // The window's texture holds its bottom row first, images their top row: a plain copy would give
    // an upside-down picture, so the copy is drawn through a y-down projection, texel for texel.
    const util::SharedPtr<gpu::Drawer> drawer = copy->beginRender();
    drawer->setViewport(Recti(math::Vec2i(0, 0), sz));
    const gpu::Rectd all(gpu::Vec2d(0, 0), gpu::Vec2d(sz.x, sz.y));
    drawer->drawTexturedRect(all, tex, gpu::Vec4f(1, 1, 1, 1), all, gpu::BlendNone);
    copy->endRender();
    const util::SharedPtr<imaging::ImageTile> tile = imaging::ImageTile::create(sz, imaging::PfRGBA8);
    tile->setNativeData(text::FastString(gpu::NativeTextureTargetTypeName), &copy);
    return imaging::Image::fromTile(tile);
}

} // namespace oru::gui
