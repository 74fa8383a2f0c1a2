/*
 * Implements the parts of the renderer that do not depend on a graphics API: the start, pause,
 * resume and shutdown state machine, the shader search paths, the process-wide switches and the
 * global renderer pointer. The lifecycle methods check _state, call the matching Impl hook of the
 * subclass and then record the new state. Optional virtual methods get defaults here that do
 * nothing or return an empty result. The free functions at the end work on the global pointer,
 * which setGlobalRenderer replaces.
 */
#include "gpu/Renderer.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Texture.h"
#include "util/Signal.h"

namespace oru::gpu {

namespace {

// Shared owner of the global renderer; it also tells the switches below whether a renderer is
// already installed.
util::SharedPtr<Renderer> s_renderer;
// The switches are process-wide rather than members, so they can be set while no renderer exists
// yet.
bool s_textureCacheEnabled = true;
bool s_readbackAfterUpload = false;
bool s_buggyRendererTest = true;

// Entry i names bit i of Renderer::SystemInfo, so the order must follow the enum: entry 10,
// OffscreenRenderSupport, belongs to 0x400, which is 1 << 10. A new flag needs a new entry here, a
// larger array size and a larger loop bound in logSystemInfo.
const char* const kSystemInfoNames[23] = {"HwAccelerated",
                                          "FrameBufferObjectBit",
                                          "BlendFunctionSeparateBit",
                                          "VertexShaderBit",
                                          "FragmentShaderBit",
                                          "BlendColorBit",
                                          "TextureFloatFilteringBit",
                                          "FBOReadback",
                                          "NonPowerOfTwoTextures",
                                          "MultipleOpenGLWindowsDefect",
                                          "OffscreenRenderSupport",
                                          "ProxyTextureDefect",
                                          "FullscreenSecondaryWindowDefect",
                                          "HalfFloatPixelBit",
                                          "NeedsInitialisedTextures",
                                          "TooAlignedMemoryDefect",
                                          "SlowGPUGenerateMipmaps",
                                          "NeedsDelayedContextDeletion",
                                          "NeedsInitialisedTexturesOnce",
                                          "ReadPixelsDefect",
                                          "UnpackSubImageBit",
                                          "PackSubImageBit",
                                          "FragmentShaderHighpSupport"};

// Same rule for Renderer::TextureCapabilities: entry 12, Red16_RenderTarget, is 0x1000, which is 1
// << 12.
const char* const kTextureCapNames[13] = {
    "TextureFloatFormat",   "TextureIntegerFormat", "TextureRedFormat",    "RGBA16F_RenderTarget",
    "RGBA32F_RenderTarget", "RGB16F_RenderTarget",  "RGB32F_RenderTarget", "RGBA16U_RenderTarget",
    "RGB16U_RenderTarget",  "Red16F_RenderTarget",  "Red32F_RenderTarget", "Red8_RenderTarget",
    "Red16_RenderTarget"};

} // namespace

Renderer::Renderer() = default;

// Does not call shutdown(): the subclass part is already destroyed here, so its shutdownImpl could
// no longer be reached. Shutting down has to happen earlier.
Renderer::~Renderer() = default;

// Takes a fresh renderer through states 0, 1 and 2, so a successful call leaves it running and no
// separate resume() is needed.
bool Renderer::startup()
{
    // A failed startup (state 4) is refused here as well; shutdown() has to bring the state back
    // to 0 before another try.
    if (_state != 0) {
        ORU_LOG(debug::LogError, "Trying to startup an already started renderer!");
        return false;
    }
    if (!startupImpl()) {
        _state = 4;
        ORU_LOG(debug::LogError, "Subclass startup failed!");
        return false;
    }
    // Must be set before resume(), which accepts just states 1 and 3.
    _state = 1;
    return resume();
}

// Accepts any state but 0, including 4, so shutdownImpl can run after a startupImpl that failed
// halfway and has to cope with that.
void Renderer::shutdown()
{
    if (_state == 0) {
        ORU_LOG(debug::LogError, "Trying to shutdown a not started renderer!");
        return;
    }
    // A running renderer is paused first, so pauseImpl comes before shutdownImpl; a paused one
    // goes straight to shutdownImpl.
    if (_state == 2)
        pause();
    shutdownImpl();
    _state = 0;
}

bool Renderer::pause()
{
    // Pausing twice fails: the first call leaves state 3, and the second logs it and returns
    // false.
    if (_state != 2) {
        ORU_LOG(debug::LogError, "Invalid state: %* when pausing!") % _state;
        return false;
    }
    pauseImpl();
    _state = 3;
    return true;
}

bool Renderer::resume()
{
    // State 1 is the first resume, made by startup(); state 3 is a resume after pause().
    if (_state != 1 && _state != 3) {
        ORU_LOG(debug::LogError, "Invalid state: %* when resuming!") % _state;
        return false;
    }
    resumeImpl();
    _state = 2;
    return true;
}

// Appends a path unless it is already listed; a duplicate keeps its earlier position, so the order
// of the list does not change.
void Renderer::addSearchPath(const text::FastString& path)
{
    ORU_ASSERT(path.length() < 1000);
    for (const text::FastString& p : _searchPaths)
        if (p.length() == path.length() && p == path)
            return;
    _searchPaths.push_back(path);
}

void Renderer::setSearchPath(const text::FastString& path)
{
    // Replaces the whole list by this single entry, whatever was added before.
    _searchPaths.assign(1, path);
}

void Renderer::setSearchPaths(const std::vector<text::FastString>& paths)
{
    _searchPaths = paths;
}

std::vector<text::FastString> Renderer::getSearchPaths() const
{
    return _searchPaths;
}

void Renderer::setShaderSourceProvider(const util::SharedPtr<ShaderSourceProvider>& provider)
{
    _shaderSourceProvider = provider;
}

util::SharedPtr<ShaderSourceProvider> Renderer::getShaderSourceProvider() const
{
    return _shaderSourceProvider;
}

void Renderer::enableTextureCache(bool on)
{
    // Has to be called while no global renderer is installed, so that a renderer sees one value
    // throughout its life.
    ORU_ASSERT(!s_renderer);
    ORU_LOG(debug::LogDebug, "Renderer::enableTextureCache(%*)") % (on ? "true" : "false");
    s_textureCacheEnabled = on;
}

bool Renderer::isTextureCacheEnabled()
{
    return s_textureCacheEnabled;
}

void Renderer::enforceReadbackAfterTextureDataUpload(bool on)
{
    ORU_ASSERT(!s_renderer);
    ORU_LOG(debug::LogDebug, "Renderer::enforceReadbackAfterTextureDataUpload(%*)") % (on ? "true" : "false");
    s_readbackAfterUpload = on;
}

bool Renderer::isReadbackAfterTextureDataUploadEnforced()
{
    return s_readbackAfterUpload;
}

// One-way: no method here turns the test on again.
void Renderer::disableBuggyRendererTest()
{
    s_buggyRendererTest = false;
}

bool Renderer::isBuggyRendererTestEnabled()
{
    return s_buggyRendererTest;
}

util::Signal<int>& Renderer::onInternalError()
{
    // Created on the first call, so other static objects may use it during their own
    // initialisation regardless of the order of source files.
    static util::Signal<int> signal("OnInternalError");
    return signal;
}

void Renderer::logSystemInfo(int systemInfo, int textureCaps)
{
    ORU_LOG(debug::LogInfo, "***** System information bits ***");
    // Shifts bit i down to bit 0 and tests it. With systemInfo 0x81, i = 0 and i = 7 give 1, so
    // HwAccelerated and FBOReadback are logged as ON and the rest as OFF.
    for (int i = 0; i < 23; ++i)
        ORU_LOG(debug::LogInfo, "bit %* is %* ") % kSystemInfoNames[i] %
            ((systemInfo >> i) & 1 ? "ON" : "OFF");
    ORU_LOG(debug::LogInfo, "***** Texture capabilities ***");
    for (int i = 0; i < 13; ++i)
        ORU_LOG(debug::LogInfo, "bit %* is %* ") % kTextureCapNames[i] %
            ((textureCaps >> i) & 1 ? "ON" : "OFF");
}

util::SharedPtr<RenderTarget> Renderer::createTextureTarget3D(util::SharedPtr<Texture>)
{
    return {};
}

// Creates a texture of the image's size through the subclass's createTexture and then fills it.
// The image must not be null, as its size is read at once.
util::SharedPtr<Texture>
Renderer::createTexture(const util::SharedPtr<imaging::ImageData<std::uint8_t, 4>>& image,
                        DrawParameters params)
{
    util::SharedPtr<Texture> texture =
        createTexture(math::Vec2i(image->width(), image->height()), imaging::PfRGBA8, params);
    // An empty result from the subclass skips the upload and is passed on to the caller.
    if (texture)
        texture->uploadBGRA(image, math::Recti(0, 0, image->width(), image->height()), math::Vec2i(0, 0));
    return texture;
}

util::SharedPtr<RendererContext> Renderer::getContext()
{
    return {};
}

void Renderer::releaseContext() {}

void Renderer::makeCurrent(const ContextParams&) {}

void Renderer::contextCreated() {}

bool Renderer::setSystemInfo(int, bool)
{
    return false;
}

// Returns a shared copy, so a renderer that a caller still holds outlives its removal from the
// global pointer.
util::SharedPtr<Renderer> renderer()
{
    return s_renderer;
}

bool isSoftwareRendererName(const text::FastString& name)
{
    // Makes the search case-insensitive; the words below must therefore be in capitals. A name
    // beginning with "llvmpipe" becomes "LLVMPIPE" and matches, whatever text follows.
    const std::string upper = name.toUpper().toStdString();
    for (const char* word : {"LLVMPIPE", "SOFTPIPE", "SWRAST", "SOFTWARE RASTERIZER", "SWIFTSHADER"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

bool isSoftwareRenderer()
{
    // The local copy keeps the renderer alive during the query.
    const util::SharedPtr<Renderer> r = renderer();
    if (!r)
        return false;
    const std::vector<text::FastString> strings = r->getInfoStrings();
    // Entry 1 is taken as the renderer name; with fewer than two strings the answer is false.
    return strings.size() > 1 && isSoftwareRendererName(strings[1]);
}

namespace detail {

void setGlobalRenderer(const util::SharedPtr<Renderer>& r)
{
    // Drops the reference to the previous renderer, which is destroyed here if nobody else holds
    // it. Passing an empty pointer uninstalls it.
    s_renderer = r;
}

} // namespace detail

} // namespace oru::gpu
