/*
 * Implements the renderer interface with empty or fixed answers, apart from two integers that are
 * given to the constructor and returned by getSystemInfo and getTextureCapabilities. The factories
 * hand out empty pointers, so code under test may ask what the renderer can do but must not use
 * what it creates. The startup and resume hooks succeed, and a subclass can override the four
 * protected hooks to follow or steer the state changes.
 */
#pragma once
// A renderer that answers only its capability words: enough for code that decides between GPU and CPU.

#include "gpu/Renderer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::test {

class CapabilityRenderer : public gpu::Renderer
{
public:
    // The words are stored as given and do not influence the other answers, so a test has to set
    // exactly the bits its code reads.
    CapabilityRenderer(int systemInfo, int textureCaps) : _systemInfo(systemInfo), _textureCaps(textureCaps)
    {
    }

    util::SharedPtr<gpu::RendererContext> createContext(gpu::NativeWindowHandle, gpu::NativeDCHandle,
                                                        const gpu::ContextParams&) override
    {
        return {};
    }
    text::FastString getRendererId() override { return {}; }
    // Any thread passes as the render thread, so a test need not set one up.
    bool isValidRenderThread() override { return true; }
    util::SharedPtr<gpu::FramebufferTarget> createFramebufferTarget() override { return {}; }
    util::SharedPtr<gpu::TextureTarget> createTextureTarget() override { return {}; }
    util::SharedPtr<gpu::TextureTarget> createTextureTarget(util::SharedPtr<gpu::Texture>) override
    {
        return {};
    }
    util::SharedPtr<gpu::TextureTarget> createTextureTarget(math::Vec2i, imaging::PixelFormat,
                                                            gpu::DrawParameters) override
    {
        return {};
    }
    util::SharedPtr<gpu::RenderTarget>
    createMultiTextureTarget(const std::vector<util::SharedPtr<gpu::Texture>>&) override
    {
        return {};
    }
    using gpu::Renderer::createTexture;
    // An override hides the base class's other createTexture overloads; the using declaration
    // above keeps them callable on this type.
    util::SharedPtr<gpu::Texture> createTexture(math::Vec2i, imaging::PixelFormat,
                                                gpu::DrawParameters) override
    {
        return {};
    }
    // The requested format comes back unchanged, and the draw parameters passed by non-const
    // reference are left as the caller had them.
    imaging::PixelFormat chooseTextureFormat(imaging::PixelFormat f, const gpu::DrawParameters&,
                                             gpu::DrawParameters&) override
    {
        return f;
    }
    imaging::PixelFormat getReadbackFormat(imaging::PixelFormat f) override { return f; }
    // The second format is ignored; the answer is the first one.
    imaging::PixelFormat getUploadFormat(imaging::PixelFormat f, imaging::PixelFormat) override { return f; }
    void copyTextureTarget(util::SharedPtr<gpu::TextureTarget>, const util::SharedPtr<gpu::TextureTarget>&,
                           const math::Recti&, const math::Vec2i&) override
    {
    }
    util::SharedPtr<gpu::Texture> getDefaultTexture() override { return {}; }
    // Returns false without writing to any of the four pointers, so a caller may read its
    // variables only if it set them beforehand.
    bool getGPUMemoryInfo(bool*, std::uint64_t*, bool*, std::uint64_t*) override { return false; }
    util::SharedPtr<gpu::Shader> createShader(const std::string&, const std::string&) override { return {}; }
    util::SharedPtr<gpu::Shader> createShaderFromSources(const std::vector<std::string>&,
                                                         const std::vector<std::string>&) override
    {
        return {};
    }
    void clearShaderCache() override {}
    void clearTextureCache() override {}
    void releaseDefaultTexture() override {}
    std::uint64_t estimateTextureMemory(math::Vec2i, imaging::PixelFormat, bool) override { return 0; }
    math::Vec2i getMaxTextureSize() override { return {}; }
    int getSystemInfo() override { return _systemInfo; }
    // Does not look at _systemInfo: a bit set in the constructor shows up in getSystemInfo, while
    // this query still answers false.
    bool hasSystemInfo(int, imaging::PixelFormat) override { return false; }
    int getTextureCapabilities() override { return _textureCaps; }
    // Says no even for a format whose render target bit is set in the texture capabilities, so
    // code that is to find support must read it from getTextureCapabilities.
    bool isRenderTargetFormatSupported(imaging::PixelFormat) override { return false; }
    std::vector<text::FastString> getInfoStrings() override { return {}; }

protected:
    bool startupImpl() override { return true; }
    void shutdownImpl() override {}
    void pauseImpl() override {}
    bool resumeImpl() override { return true; }

protected:
    // Protected and not const, so a subclass can change the answers between two queries.
    int _systemInfo;
    int _textureCaps;
};

} // namespace oru::test
