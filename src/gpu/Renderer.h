/*
 * Declares the abstract renderer together with the small types it needs and the functions that
 * reach the global instance. Callers use the public non-virtual lifecycle methods, which guard the
 * state and forward to the protected Impl hooks of a subclass. Textures, targets, shaders and
 * contexts are obtained from the factory methods and come back as shared pointers. Capability
 * queries return bit masks made of the two enums. The static switches apply to the whole process
 * and not to one renderer.
 */
#pragma once
// The one object through which all GPU work is done, reached through renderer().

#include "gpu/DrawParameters.h"
#include "gpu/RendererContext.h"
#include "imaging/PixelFormat.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <string>
#include <vector>

namespace oru::imaging {
// A forward declaration suffices because images appear here just inside SharedPtr parameters; code
// that touches an image must include imaging/ImageData.h itself.
template <class T, int C> class ImageData;
}
namespace oru::util {
template <class... A> class Signal;
}

namespace oru::gpu {

class Texture;
class TextureTarget;
class FramebufferTarget;
class RenderTarget;
class Shader;

using NativeWindowHandle = unsigned long; // X11 window id
using NativeDCHandle = void*;             // drawing surface
using NativeGLRCHandle = void*;           // rendering context

struct GLContextType
{
    bool genericGL = false;
    NativeGLRCHandle context = nullptr;
};

// Options for creating a context or making one current; all are off by default.
struct ContextParams
{
    bool genericGL = false;
    bool useDoubleBuffer = false;
    bool forDummyWindow = false;
};

// Optional source of shader texts in place of files.
class ShaderSourceProvider
{
public:
    virtual ~ShaderSourceProvider() = default;
    // The text is handed back through the second argument and the result tells whether the source
    // was found.
    virtual bool loadSource(const std::string& name, std::string& text) = 0;
};

class Renderer
{
public:
    // One bit per property of the system, so several can be combined in one int. Not every set bit
    // is good news: the names ending in Defect and beginning with Needs mark restrictions. The
    // values must stay consecutive powers of two, because logSystemInfo uses the bit number as an
    // index into its name table.
    enum SystemInfo : std::int32_t
    {
        HwAccelerated = 0x1,
        FrameBufferObjectBit = 0x2,
        BlendFunctionSeparateBit = 0x4,
        VertexShaderBit = 0x8,
        FragmentShaderBit = 0x10,
        BlendColorBit = 0x20,
        TextureFloatFilteringBit = 0x40,
        FBOReadback = 0x80,
        NonPowerOfTwoTextures = 0x100,
        MultipleOpenGLWindowsDefect = 0x200,
        OffscreenRenderSupport = 0x400,
        ProxyTextureDefect = 0x800,
        FullscreenSecondaryWindowDefect = 0x1000,
        HalfFloatPixelBit = 0x2000,
        NeedsInitialisedTextures = 0x4000,
        TooAlignedMemoryDefect = 0x8000,
        SlowGPUGenerateMipmaps = 0x10000,
        NeedsDelayedContextDeletion = 0x20000,
        NeedsInitialisedTexturesOnce = 0x40000,
        ReadPixelsDefect = 0x80000,
        UnpackSubImageBit = 0x100000,
        PackSubImageBit = 0x200000,
        FragmentShaderHighpSupport = 0x400000,
    };

    // What textures can store and which formats can be rendered into. These bits are a separate
    // mask from SystemInfo: 0x8 is RGBA16F_RenderTarget here but VertexShaderBit there, so the two
    // must not be mixed.
    enum TextureCapabilities : std::int32_t
    {
        TextureFloatFormat = 0x1,
        TextureIntegerFormat = 0x2,
        TextureRedFormat = 0x4,
        RGBA16F_RenderTarget = 0x8,
        RGBA32F_RenderTarget = 0x10,
        RGB16F_RenderTarget = 0x20,
        RGB32F_RenderTarget = 0x40,
        RGBA16U_RenderTarget = 0x80,
        RGB16U_RenderTarget = 0x100,
        Red16F_RenderTarget = 0x200,
        Red32F_RenderTarget = 0x400,
        Red8_RenderTarget = 0x800,
        Red16_RenderTarget = 0x1000,
    };

    Renderer();
    virtual ~Renderer();
    // Not copyable: a renderer is shared through SharedPtr, and a copy would duplicate its
    // lifecycle state.
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Returns false when already started or when startupImpl fails; on success the renderer is
    // already running.
    bool startup();
    void shutdown();
    // Valid just in the running state; resume() undoes it.
    bool pause();
    bool resume();
    int state() const { return _state; }

    void addSearchPath(const text::FastString& path);
    // Unlike addSearchPath, this and setSearchPaths discard the earlier entries.
    void setSearchPath(const text::FastString& path);
    void setSearchPaths(const std::vector<text::FastString>& paths);
    // Returns a copy, so changing the result does not alter the renderer's list.
    std::vector<text::FastString> getSearchPaths() const;
    void setShaderSourceProvider(const util::SharedPtr<ShaderSourceProvider>& provider);
    util::SharedPtr<ShaderSourceProvider> getShaderSourceProvider() const;

    // Switches read by the GPU side; meant to be set before loadRenderer.
    static void enableTextureCache(bool on);
    static bool isTextureCacheEnabled();
    // Like enableTextureCache, asserts that no global renderer is installed.
    static void enforceReadbackAfterTextureDataUpload(bool on);
    static bool isReadbackAfterTextureDataUploadEnforced();
    // May be called at any time, but only code that asks isBuggyRendererTestEnabled afterwards
    // notices.
    static void disableBuggyRendererTest();
    static bool isBuggyRendererTestEnabled();
    // The same signal object on each call, shared by the whole process.
    static util::Signal<int>& onInternalError();
    // Takes the two masks as arguments, so it can log values without a renderer being installed.
    static void logSystemInfo(int systemInfo, int textureCaps);

    virtual util::SharedPtr<RendererContext> createContext(NativeWindowHandle window, NativeDCHandle dc,
                                                           const ContextParams& params) = 0;
    virtual text::FastString getRendererId() = 0;
    virtual bool isValidRenderThread() = 0;
    virtual util::SharedPtr<FramebufferTarget> createFramebufferTarget() = 0;
    virtual util::SharedPtr<TextureTarget> createTextureTarget() = 0;
    virtual util::SharedPtr<TextureTarget> createTextureTarget(util::SharedPtr<Texture> texture) = 0;
    virtual util::SharedPtr<TextureTarget> createTextureTarget(math::Vec2i size, imaging::PixelFormat format,
                                                               DrawParameters params) = 0;
    // The default returns an empty pointer, so callers must check the result before use.
    virtual util::SharedPtr<RenderTarget> createTextureTarget3D(util::SharedPtr<Texture> texture);
    virtual util::SharedPtr<RenderTarget>
    createMultiTextureTarget(const std::vector<util::SharedPtr<Texture>>& textures) = 0;
    // An image of 8-bit blue-green-red-alpha pixels as a PfRGBA8 texture.
    virtual util::SharedPtr<Texture>
    createTexture(const util::SharedPtr<imaging::ImageData<std::uint8_t, 4>>& image, DrawParameters params);
    // The image overload above builds on this one and accepts an empty result as failure. A
    // subclass that overrides just one createTexture hides the other for calls made through the
    // subclass type, unless it adds a using declaration.
    virtual util::SharedPtr<Texture> createTexture(math::Vec2i size, imaging::PixelFormat format,
                                                   DrawParameters params) = 0;
    // Gives two results: the chosen format as the return value and draw parameters in out; the
    // request in stays unchanged.
    virtual imaging::PixelFormat chooseTextureFormat(imaging::PixelFormat format, const DrawParameters& in,
                                                     DrawParameters& out) = 0;
    virtual imaging::PixelFormat getReadbackFormat(imaging::PixelFormat textureFormat) = 0;
    virtual imaging::PixelFormat getUploadFormat(imaging::PixelFormat sourceFormat,
                                                 imaging::PixelFormat textureFormat) = 0;
    virtual void copyTextureTarget(util::SharedPtr<TextureTarget> destination,
                                   const util::SharedPtr<TextureTarget>& source, const math::Recti& srcrect,
                                   const math::Vec2i& pos) = 0;
    virtual util::SharedPtr<Texture> getDefaultTexture() = 0;
    virtual bool getGPUMemoryInfo(bool* available, std::uint64_t* freeBytes, bool* available2,
                                  std::uint64_t* largestFreeBlock) = 0;
    virtual util::SharedPtr<Shader> createShader(const std::string& name, const std::string& defines) = 0;
    virtual util::SharedPtr<Shader>
    createShaderFromSources(const std::vector<std::string>& fragmentSources,
                            const std::vector<std::string>& vertexSources) = 0;
    virtual void clearShaderCache() = 0;
    virtual void clearTextureCache() = 0;
    virtual void releaseDefaultTexture() = 0;
    virtual std::uint64_t estimateTextureMemory(math::Vec2i size, imaging::PixelFormat format,
                                                bool mipmapped) = 0;
    virtual math::Vec2i getMaxTextureSize() = 0;
    // Empty by default, as are the bodies of releaseContext and makeCurrent, so a subclass
    // overrides them only if it manages a context itself.
    virtual util::SharedPtr<RendererContext> getContext();
    // A context (any of those sharing the renderer's objects) is current on this thread.
    virtual bool hasCurrentContext() { return false; }
    virtual void releaseContext();
    virtual void makeCurrent(const ContextParams& params);

protected:
    // The hooks are protected so that outside code has to go through startup(), shutdown(),
    // pause() and resume(), which keep the state in step. The order for a full life is
    // startupImpl, resumeImpl, pauseImpl, shutdownImpl, with the middle two repeated for each
    // pause.
    virtual bool startupImpl() = 0;
    virtual void shutdownImpl() = 0;
    virtual void pauseImpl() = 0;
    virtual bool resumeImpl() = 0;

public:
    virtual void contextCreated();
    virtual int getSystemInfo() = 0;
    virtual bool hasSystemInfo(int bits, imaging::PixelFormat format) = 0;
    // The default changes nothing and returns false.
    virtual bool setSystemInfo(int bits, bool on);
    virtual int getTextureCapabilities() = 0;
    virtual bool isRenderTargetFormatSupported(imaging::PixelFormat format) = 0;
    // Entry 1 must be the OpenGL renderer name, since isSoftwareRenderer reads it from there.
    virtual std::vector<text::FastString> getInfoStrings() = 0;

private:
    // Kept in the order added; addSearchPath keeps out duplicates, while setSearchPaths takes its
    // list as given.
    std::vector<text::FastString> _searchPaths;
    util::SharedPtr<ShaderSourceProvider> _shaderSourceProvider;
    // 0 is not started, 1 started but not yet resumed, 2 running, 3 paused, 4 startup failed. The
    // way out of 4 is shutdown(), which returns to 0.
    std::int32_t _state = 0;
};

// The global renderer; empty before loadRenderer and after unloadRenderer (gpu/gl2/LoadRenderer.h).
util::SharedPtr<Renderer> renderer();

// Whether an OpenGL renderer's name (GL_RENDERER) is that of a rasteriser running on the processor,
// as on a machine without a graphics card: there the CPU filters are faster than the "GPU" ones.
bool isSoftwareRendererName(const text::FastString& name);
// Whether the global renderer is such a one; false without a renderer.
bool isSoftwareRenderer();

namespace detail {
// Only loadRenderer and unloadRenderer install and drop the global renderer.
void setGlobalRenderer(const util::SharedPtr<Renderer>& r);
} // namespace detail

} // namespace oru::gpu
