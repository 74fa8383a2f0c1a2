/*
 * Declares the OpenGL implementation of the Renderer interface, through which callers reach
 * textures, render targets, shaders, contexts and format queries. The factories hand back shared
 * pointers to interface types, so a user of the results needs no GL class. Startup, shutdown,
 * pause and resume are protected hooks and cannot be called from outside on a RendererGL. The
 * private members keep the GL context, the dummy window and the default texture by shared
 * reference, next to the version, vendor and capability readings.
 */
#pragma once
// The OpenGL renderer: its hidden context, the GL environment, and the factory of GL objects.

#include "gpu/Renderer.h"

namespace oru::gpu {

// Forward declarations are enough here, since the class holds these types only behind a raw
// pointer or a SharedPtr.
class OpenGLEnvironment;
class OpenGLWindow;
class RendererContextGL;

class RendererGL : public Renderer
{
public:
    explicit RendererGL(const GLContextType& ctx);
    ~RendererGL() override;

    void createDummyWindowContext(ContextParams params);
    // Gives out the raw member, which is null until something sets it, so a caller that may run
    // early has to test the result.
    OpenGLEnvironment* getEnvironment() const { return _environment; }
    int vendorId() const { return _vendorId; }

    util::SharedPtr<RendererContext> createContext(NativeWindowHandle window, NativeDCHandle dc,
                                                   const ContextParams& params) override;
    text::FastString getRendererId() override;
    bool isValidRenderThread() override;
    util::SharedPtr<FramebufferTarget> createFramebufferTarget() override;
    util::SharedPtr<TextureTarget> createTextureTarget() override;
    util::SharedPtr<TextureTarget> createTextureTarget(util::SharedPtr<Texture> texture) override;
    util::SharedPtr<TextureTarget> createTextureTarget(math::Vec2i size, imaging::PixelFormat format,
                                                       DrawParameters params) override;
    util::SharedPtr<RenderTarget> createTextureTarget3D(util::SharedPtr<Texture> texture) override;
    util::SharedPtr<RenderTarget>
    createMultiTextureTarget(const std::vector<util::SharedPtr<Texture>>& textures) override;
    using Renderer::createTexture;
    // An override hides the base overloads of the same name, so the using-declaration above is
    // what keeps other Renderer::createTexture forms callable on a RendererGL.
    util::SharedPtr<Texture> createTexture(math::Vec2i size, imaging::PixelFormat format,
                                           DrawParameters params) override;
    imaging::PixelFormat chooseTextureFormat(imaging::PixelFormat format, const DrawParameters& in,
                                             DrawParameters& out) override;
    imaging::PixelFormat getReadbackFormat(imaging::PixelFormat textureFormat) override;
    imaging::PixelFormat getUploadFormat(imaging::PixelFormat sourceFormat,
                                         imaging::PixelFormat textureFormat) override;
    void copyTextureTarget(util::SharedPtr<TextureTarget> destination,
                           const util::SharedPtr<TextureTarget>& source, const math::Recti& srcrect,
                           const math::Vec2i& pos) override;
    util::SharedPtr<Texture> getDefaultTexture() override;
    bool getGPUMemoryInfo(bool* available, std::uint64_t* freeBytes, bool* available2,
                          std::uint64_t* largestFreeBlock) override;
    util::SharedPtr<Shader> createShader(const std::string& name, const std::string& defines) override;
    util::SharedPtr<Shader> createShaderFromSources(const std::vector<std::string>& fragmentSources,
                                                    const std::vector<std::string>& vertexSources) override;
    void clearShaderCache() override;
    // ShaderGL::createFromSources calls this between two attempts when GL runs out of memory, so
    // it can run in the middle of building a shader.
    void clearTextureCache() override;
    void releaseDefaultTexture() override;
    std::uint64_t estimateTextureMemory(math::Vec2i size, imaging::PixelFormat format,
                                        bool mipmapped) override;
    math::Vec2i getMaxTextureSize() override;
    util::SharedPtr<RendererContext> getContext() override;
    bool hasCurrentContext() override;
    void releaseContext() override;
    void makeCurrent(const ContextParams& params) override;
    void contextCreated() override;
    int getSystemInfo() override;
    bool hasSystemInfo(int bits, imaging::PixelFormat format) override;
    bool setSystemInfo(int bits, bool on) override;
    int getTextureCapabilities() override;
    bool isRenderTargetFormatSupported(imaging::PixelFormat format) override;
    std::vector<text::FastString> getInfoStrings() override;

    // The format choice for given bit sets; chooseTextureFormat uses the process's first reading.
    static imaging::PixelFormat chooseTextureFormatFor(int systemInfo, int textureCaps,
                                                       imaging::PixelFormat format, const DrawParameters& in,
                                                       DrawParameters& out);
    // Static like the format choice above: both readings come in as arguments, so the answer for
    // another bit set can be asked without a renderer object.
    static bool isRenderTargetFormatSupportedFor(int systemInfo, int textureCaps,
                                                 imaging::PixelFormat format);

protected:
    bool startupImpl() override;
    void shutdownImpl() override;
    void pauseImpl() override;
    bool resumeImpl() override;

private:
    void updateMemoryInfo();

    // Members are destroyed in reverse order of declaration, so a reference still held by
    // _defaultTexture is dropped before those to the window and the context.
    util::SharedPtr<RendererContextGL> _glContext;
    util::SharedPtr<OpenGLWindow> _glDummyWindow;
    NativeGLRCHandle _context = nullptr;
    bool _supportsMutipleTextureTargets = false;
    math::Vec2i _maxTextureSize;
    util::SharedPtr<Texture> _defaultTexture;
    int _vendorId = 0;
    int _glMajor = 1;
    int _glMinor = 1;
    // The initial -1 has all bits set, so testing a single bit before a real reading is stored
    // would find it on, whereas _textureCaps starts with none.
    int _systemInfo = -1;
    int _textureCaps = 0;
    text::FastString _vendor, _renderer, _version, _shadingLanguageVersion, _extensions;
    // Not a shared pointer, unlike the context and window above: a copy taken through
    // getEnvironment does not extend the environment's life.
    OpenGLEnvironment* _environment = nullptr;
};

} // namespace oru::gpu
