/*
 * Implements the renderer on top of OpenGL and provides the functions that load and unload the
 * global instance. The constructor obtains a context, through a hidden dummy window if none is
 * supplied, and startupImpl() then copies strings, limits and capability bits out of the GL
 * environment. Texture and target creation consult those copies to pick formats the hardware can
 * both sample and render to. pauseImpl() empties caches but keeps context and environment, while
 * shutdownImpl() tears down everything in dependency order. GL work is expected on the thread that
 * ran startupImpl().
 */
#include "gpu/gl2/RendererGL.h"
#include "gpu/gl2/ShaderGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/Texture.h"
#include "gpu/RenderTarget.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/FramebufferTargetGL.h"
#include "gpu/gl2/GLEnvironment.h"
#include "gpu/gl2/MultiTextureTargetGL.h"
#include "gpu/gl2/TextureTarget3DGL.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererContextGL.h"
#include "gpu/gl2/Report.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/glw.h"
#include "gpu/gl2/egl/OpenGLWindow.h"
#include "thread/JobDispatcher.h"
#include "imaging/ImageData.h"
#include "imaging/ImageSource.h"
#include "platform/gl/Egl.h"
#include "util/Md5.h"
#include "util/Signal.h"

#include <GL/glew.h>

#include <cstring>
#include <stdexcept>

namespace oru::gpu {

using imaging::PixelFormat;

namespace {

// Lists the formats that are subject to the linear filtering restriction at the end of
// chooseTextureFormatFor().
bool isFloatFormat(PixelFormat f)
{
    return f == imaging::PfRed16F || f == imaging::PfRed32F || f == imaging::PfRGB16F ||
           f == imaging::PfRGB32F || f == imaging::PfRGBA16F || f == imaging::PfRGBA32F;
}

} // namespace

RendererGL::RendererGL(const GLContextType& ctx)
{
    ORU_LOG(debug::LogTrace, "Entering 'RendererGL::RendererGL(GLContextType ctx)'");
    // With a context supplied by the caller, _glContext stays empty; it is filled later if
    // makeCurrent() is called, which then builds a dummy window.
    if (!ctx.context) {
        ORU_ASSERT(!_glDummyWindow);
        ContextParams params;
        params.genericGL = ctx.genericGL;
        params.forDummyWindow = true;
        createDummyWindowContext(params);
        _context = _glContext->getGLRC();
        ORU_ASSERT(_context == platform::gl::currentContext());
    } else {
        _context = ctx.context;
    }
    ORU_ASSERT(_context != 0);
    // The wrapper layer must know the context before GL is used, and glewInit() needs one that is
    // current to load its entry points.
    glwSetCurrentContext(_context);
    // Under EGL there is no GLX display; GLEW has loaded the GL entry points all the same.
    const GLenum code = glewInit();
    if (code != GLEW_OK && code != GLEW_ERROR_NO_GLX_DISPLAY) {
        ORU_LOG(debug::LogError, "glewInit failed with code %*") % code;
        ORU_ASSERT(false);
        return;
    }
    contextCreated();
}

RendererGL::~RendererGL()
{
    // The order matters: the texture is released while its context may still exist, and the
    // context goes before the window whose device handle it was created on.
    _defaultTexture.reset();
    _glContext.reset();
    _glDummyWindow.reset();
    delete _environment;
}

// Tries hardware first and generic second. With genericGL false, a failed first round sets it to
// true and the second round builds a new window; if that fails too, or genericGL was true from the
// start, the loop ends and the exception is thrown. The parameters are a copy, so the caller's own
// stay as they were.
void RendererGL::createDummyWindowContext(ContextParams params)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The window takes the generic choice in its constructor, so each round needs a fresh one.
        _glDummyWindow = util::SharedPtr<OpenGLWindow>(new OpenGLWindow(params.genericGL));
        void* dc = _glDummyWindow->glDC();
        ORU_ASSERT(dc);
        if (dc)
            _glContext = RendererContextGL::createContext(dc, params);
        if (_glContext)
            return;
        ORU_LOG(debug::LogInfo, "Falling back to generic OpenGL implementation");
        _glDummyWindow.reset();
        if (params.genericGL) {
            ::oru::assertionFailed(ORU_ASSERT_TEXT(usedParams.genericGL == false));
            break;
        }
        params.genericGL = true;
    }
    // Inside loadRenderer() this is caught and turned into a false result; when reached through
    // makeCurrent() it goes to that caller.
    throw std::runtime_error("No OpenGL context could be created, not even a generic one");
}

bool RendererGL::startupImpl()
{
    // Marks the calling thread as the one isValidRenderThread() accepts, before any object is
    // created on it.
    glwSetGLThread();
    // All the fields below are copies taken from this object, so the getters for strings,
    // capabilities and maximum size work without asking GL again.
    _environment = createOpenGLEnvironment();
    _glMajor = _environment->majorVersion();
    _glMinor = _environment->minorVersion();
    _vendor = text::FastString(_environment->getVendorString());
    _renderer = text::FastString(_environment->getRendererString());
    _version = text::FastString(glVersionString());
    _extensions = text::FastString(_environment->getExtensionsString());
    _shadingLanguageVersion = text::FastString(_environment->getShadingLanguageVersion());
    _vendorId = _environment->vendorId();
    _systemInfo = _environment->systemInfo();
    _textureCaps = _environment->textureCaps();
    _maxTextureSize = math::Vec2i(_environment->maxTextureSize(), _environment->maxTextureSize());
    // Passes the limit on to the image sources, which are not tied to a renderer instance. The
    // environment reports one number, used for both width and height.
    imaging::ImageSource::setMaxTextureSize(_maxTextureSize);
    // Desktop GL with the ARB extension is required; an ES context is turned down even if it lists
    // that extension. createMultiTextureTarget() relies on this flag.
    _supportsMutipleTextureTargets =
        !_environment->isES() && _environment->hasExtension("GL_ARB_framebuffer_object");
    TextureGL::createTextureCache();
    updateMemoryInfo();
    ORU_LOG(debug::LogTrace, "Initialized OpenGL-Renderer successfully:");
    ORU_LOG(debug::LogInfo, "Vendor: %*") % _vendor;
    ORU_LOG(debug::LogInfo, "Renderer: %*") % _renderer;
    ORU_LOG(debug::LogInfo, "Version: %*") % _version;
    ORU_LOG(debug::LogTrace, "Extensions: %*") % _extensions;
    logSystemInfo(_systemInfo, _textureCaps);
    return true;
}

// Drops what can be rebuilt on demand: frame-buffer objects, collected texture storage, shaders,
// the default texture and cached textures. The context and environment survive, which is why
// resumeImpl() has nothing to restore.
void RendererGL::pauseImpl()
{
    FramebufferObject::clearCache();
    TextureStorageCollector::collect();
    clearShaderCache();
    // Comes before the texture cache is flushed, so that a default texture whose storage lands in
    // that cache is flushed with it.
    releaseDefaultTexture();
    clearTextureCache();
    glwResetState();
}

void RendererGL::shutdownImpl()
{
    TextureStorageCollector::destroy();
    // The frame-buffer names die with the context; a later renderer starts without bindings.
    FramebufferObject::clearCache();
    FramebufferObject::forgetBindings();
    // The wrapper layer is shut down while the context is still there; releaseContext() follows.
    glwShutdown();
    releaseContext();
    // Picks up contexts whose destructors did nothing because deletion is delayed. The dummy
    // window must outlive them, so it is reset afterwards.
    RendererContextGL::deleteDelayedContexts();
    _glDummyWindow.reset();
    unregisterOpenGLWindowClass();
    TextureGL::destroyTextureCache();
    delete _environment;
    // Clearing the pointer makes the destructor's delete harmless and lets updateMemoryInfo() and
    // getGPUMemoryInfo() notice that the environment is gone.
    _environment = nullptr;
}

bool RendererGL::resumeImpl()
{
    return true;
}

void RendererGL::updateMemoryInfo()
{
    if (_environment)
        _environment->updateMemoryInfo();
}

// The window handle is ignored; the device handle alone selects the surface. The result is empty
// when RendererContextGL refuses, for instance because the generic implementation is forced and
// params does not ask for it.
util::SharedPtr<RendererContext> RendererGL::createContext(NativeWindowHandle, NativeDCHandle dc,
                                                           const ContextParams& params)
{
    util::SharedPtr<RendererContextGL> glContext = RendererContextGL::createContext(dc, params);
    ORU_ASSERT(glContext);
    return glContext;
}

text::FastString RendererGL::getRendererId()
{
    // The identifier is a hash of vendor, renderer and extension list. The version string is left
    // out, so a driver update that changes nothing else keeps the same identifier.
    const std::string text = std::string("RendererGL_") + _vendor.toStdString() + _renderer.toStdString() +
                             _extensions.toStdString();
    return text::FastString(util::stringMd5(text::FastString(text)).toString());
}

bool RendererGL::isValidRenderThread()
{
    return glwIsGLThread();
}

util::SharedPtr<FramebufferTarget> RendererGL::createFramebufferTarget()
{
    util::SharedPtr<FramebufferTarget> target(new FramebufferTargetGL());
    // The memory figures are refreshed after creating a target, as in the other factory methods
    // that allocate through this class.
    updateMemoryInfo();
    return target;
}

util::SharedPtr<TextureTarget> RendererGL::createTextureTarget()
{
    util::SharedPtr<TextureTarget> target(new TextureTargetGL());
    updateMemoryInfo();
    return target;
}

util::SharedPtr<TextureTarget> RendererGL::createTextureTarget(util::SharedPtr<Texture> texture)
{
    util::SharedPtr<TextureTarget> target(new TextureTargetGL(std::move(texture)));
    updateMemoryInfo();
    return target;
}

util::SharedPtr<TextureTarget> RendererGL::createTextureTarget(math::Vec2i size, PixelFormat format,
                                                               DrawParameters params)
{
    ORU_ASSERT(size.x <= _maxTextureSize.x && size.y <= _maxTextureSize.y);
    // The texture may get another format than requested, because createTexture() goes through
    // chooseTextureFormat(). Callers should read the format from the texture.
    return createTextureTarget(createTexture(size, format, params));
}

util::SharedPtr<RenderTarget> RendererGL::createTextureTarget3D(util::SharedPtr<Texture> texture)
{
    // Without frame-buffer objects there is no fallback for 3D targets, so the caller gets an
    // empty pointer.
    if (!(getSystemInfo() & FrameBufferObjectBit))
        return {};
    util::SharedPtr<RenderTarget> target = TextureTarget3DGL::create(texture);
    if (target)
        updateMemoryInfo();
    return target;
}

// Refuses with an empty pointer when the extension is missing, when fewer than two textures are
// given, when one is not a TextureGL or when sizes differ. These checks run before the
// constructor, which only asserts.
util::SharedPtr<RenderTarget>
RendererGL::createMultiTextureTarget(const std::vector<util::SharedPtr<Texture>>& textures)
{
    if (!_supportsMutipleTextureTargets) {
        ORU_GPU_REPORT_MSG(_supportsMutipleTextureTargets, "RendererGL::createMultiTextureTarget(): "
                                                           "ARB_framebuffer_object is not supported!");
        return {};
    }
    if (textures.empty()) {
        ORU_GPU_REPORT_MSG(!targets.empty(), "Can't create multi texture target with no output textures!");
        return {};
    }
    if (textures.size() < 2) {
        ORU_GPU_REPORT_MSG(targets.size() > 1, "Use TextureTarget to render in a single texture!");
        return {};
    }
    math::Vec2i size;
    for (std::size_t i = 0; i < textures.size(); ++i) {
        // The cast also yields null for an empty pointer, so null entries are refused here too.
        auto* gltex = dynamic_cast<TextureGL*>(textures[i].get());
        if (!gltex) {
            ORU_ASSERT(gltex);
            return {};
        }
        // Each texture is compared with the one before it, which is enough to make all sizes
        // equal. For 512x512, 512x512 and 256x256 the loop stops at index 2.
        if (i > 0 && !(gltex->size() == size)) {
            ORU_ASSERT_MSG(false, "Creation of multiple render target with different "
                                  "texture sizes is disallowed!");
            return {};
        }
        size = gltex->size();
    }
    return util::SharedPtr<RenderTarget>(new MultiTextureTargetGL(textures));
}

util::SharedPtr<Texture> RendererGL::createTexture(math::Vec2i size, PixelFormat format,
                                                   DrawParameters params)
{
    if (size.x > _maxTextureSize.x || size.y > _maxTextureSize.y)
        ORU_ASSERT(size.x <= _maxTextureSize.x && size.y <= _maxTextureSize.y);
    // Format and draw parameters are chosen together, since a fallback may also switch off mipmaps
    // or linear filtering; the texture is built from out, not from params.
    DrawParameters out;
    const PixelFormat chosen = chooseTextureFormat(format, params, out);
    util::SharedPtr<Texture> texture(new TextureGL(size, chosen, out, false));
    updateMemoryInfo();
    return texture;
}

// Maps a requested format to one that works both as texture and as render target, and adjusts the
// draw parameters to suit. Cases that return directly skip the filtering check at the end; cases
// that break go through it with result. It depends on its arguments alone, so other capability
// sets can be tried without a matching GPU.
PixelFormat RendererGL::chooseTextureFormatFor(int systemInfo, int caps, PixelFormat f,
                                               const DrawParameters& in, DrawParameters& out)
{
    out = in;
    // Both bits are needed: a format that can be sampled but not rendered to counts as missing.
    auto has = [caps](int a, int b) { return (caps & a) && (caps & b); };
    PixelFormat result = imaging::PfRGBA8;
    switch (f) {
    case imaging::PfRed8:
        if (!has(Renderer::TextureRedFormat, Renderer::Red8_RenderTarget))
            return imaging::PfRGB8;
        if (in.isMipmapped())
            ORU_GPU_REPORT_MSG(!drawParamsIn.isMipmapped(), "R8 mipmapped textures are not supported.");
        // Single-channel integer textures lose their mipmaps whether or not they were requested;
        // the report above appears only if they were.
        out.mipmap = MM_OFF;
        return imaging::PfRed8;
    case imaging::PfRed16:
        if (has(Renderer::TextureRedFormat, Renderer::Red16_RenderTarget)) {
            if (in.isMipmapped())
                ORU_GPU_REPORT_MSG(!drawParamsIn.isMipmapped(), "R16 mipmapped textures are not supported.");
            out.mipmap = MM_OFF;
            return imaging::PfRed16;
        }
        // The substitute has four channels, as the 16-bit integer alternative tested here is RGBA;
        // failing that, precision drops to 8 bits.
        return has(Renderer::TextureIntegerFormat, Renderer::RGBA16U_RenderTarget) ? imaging::PfRGBA16
                                                                                   : imaging::PfRGB8;
    // Channels are given up before precision. Without the red capabilities but with float textures
    // and RGB16F targets, the result is PfRGB16F, and only without those does it become PfRGB8.
    case imaging::PfRed16F:
        if (has(Renderer::TextureRedFormat, Renderer::Red16F_RenderTarget))
            result = imaging::PfRed16F;
        else if (has(Renderer::TextureFloatFormat, Renderer::RGB16F_RenderTarget))
            result = imaging::PfRGB16F;
        else
            return imaging::PfRGB8;
        break;
    case imaging::PfRed32F:
        if (has(Renderer::TextureRedFormat, Renderer::Red32F_RenderTarget))
            result = imaging::PfRed32F;
        else if (has(Renderer::TextureFloatFormat, Renderer::RGB32F_RenderTarget))
            result = imaging::PfRGB32F;
        else
            return imaging::PfRGB8;
        break;
    case imaging::PfRGB8:
    case imaging::PfRGBA8:
    case imaging::PfBGRA8:
        return f;
    case imaging::PfRGB16:
        if (has(Renderer::TextureIntegerFormat, Renderer::RGB16U_RenderTarget))
            return imaging::PfRGB16;
        // The order is 16-bit integer, then half float, then 8 bits. Only the half float outcome
        // reaches the filtering check.
        if (!has(Renderer::TextureFloatFormat, Renderer::RGB16F_RenderTarget))
            return imaging::PfRGB8;
        result = imaging::PfRGB16F;
        break;
    case imaging::PfRGB16F:
        if (!has(Renderer::TextureFloatFormat, Renderer::RGB16F_RenderTarget))
            return imaging::PfRGB8;
        result = f;
        break;
    case imaging::PfRGB32F:
        if (!has(Renderer::TextureFloatFormat, Renderer::RGB32F_RenderTarget))
            return imaging::PfRGB8;
        result = f;
        break;
    case imaging::PfRGBA16:
        if (has(Renderer::TextureIntegerFormat, Renderer::RGBA16U_RenderTarget))
            return imaging::PfRGBA16;
        if (!has(Renderer::TextureFloatFormat, Renderer::RGBA16F_RenderTarget))
            return imaging::PfRGBA8;
        result = imaging::PfRGBA16F;
        break;
    case imaging::PfRGBA16F:
        if (!has(Renderer::TextureFloatFormat, Renderer::RGBA16F_RenderTarget))
            return imaging::PfRGBA8;
        result = f;
        break;
    case imaging::PfRGBA32F:
        if (!has(Renderer::TextureFloatFormat, Renderer::RGBA32F_RenderTarget))
            return imaging::PfRGBA8;
        result = f;
        break;
    case imaging::PfRGB32:
    case imaging::PfRGBA32:
        ORU_ASSERT_MSG(false, "RGB[A]32 format not supported for GPU filtering for the moment.");
        if (in.isMipmapped())
            ORU_GPU_REPORT_MSG(!drawParamsIn.isMipmapped(), "RGB[A]32 mipmapped textures are not supported.");
        out.mipmap = MM_OFF;
        // Keeps the channel count and reduces the depth to 8 bits per channel.
        return f == imaging::PfRGB32 ? imaging::PfRGB8 : imaging::PfRGBA8;
    default:
        ORU_ASSERT(false);
        return imaging::PfRGBA8;
    }
    // Float textures on hardware without float filtering are forced to nearest sampling. If
    // PfRGBA16F is asked for with linear mag and min and MM_OFF, the format stays, both filters
    // become IM_NEAREST and MM_OFF is kept; a mipmap mode other than MM_OFF or MM_NEAREST becomes
    // MM_NEAREST.
    if (isFloatFormat(result) && !(systemInfo & Renderer::TextureFloatFilteringBit)) {
        const bool safe =
            in.mag == IM_NEAREST && in.min == IM_NEAREST && (in.mipmap == MM_OFF || in.mipmap == MM_NEAREST);
        if (!safe)
            ORU_GPU_REPORT_MSG(drawParamsIn.mag == IM_NEAREST && drawParamsIn.min == IM_NEAREST &&
                                   (drawParamsIn.mipmap == MM_OFF || drawParamsIn.mipmap == MM_NEAREST),
                               "Floating point format is currently 'dangerous' for mipmapped "
                               "textures using any linear interpolation as it may on some "
                               "hardware fallback to software rendering.");
        out = DrawParameters((in.mipmap == MM_OFF || in.mipmap == MM_NEAREST) ? in.mipmap : MM_NEAREST,
                             IM_NEAREST, IM_NEAREST);
    }
    return result;
}

PixelFormat RendererGL::chooseTextureFormat(PixelFormat format, const DrawParameters& in, DrawParameters& out)
{
    // The static values are read on the first call and kept for the life of the process, so that
    // call must come after startupImpl() has filled the fields.
    static const int systemInfo = getSystemInfo();
    static const int caps = getTextureCapabilities();
    return chooseTextureFormatFor(systemInfo, caps, format, in, out);
}

// Only the render target bit counts here, unlike in chooseTextureFormatFor(), which also wants the
// texture bit. The masked integers convert to bool, so a non-zero bit means supported.
bool RendererGL::isRenderTargetFormatSupportedFor(int systemInfo, int caps, PixelFormat format)
{
    if (!(systemInfo & Renderer::FrameBufferObjectBit))
        return false;
    switch (format) {
    case imaging::PfRGB8:
    case imaging::PfRGBA8:
    case imaging::PfBGRA8:
        return true;
    case imaging::PfRed8:
        return caps & Renderer::Red8_RenderTarget;
    case imaging::PfRed16:
        return caps & Renderer::Red16_RenderTarget;
    case imaging::PfRed16F:
        return caps & Renderer::Red16F_RenderTarget;
    case imaging::PfRed32F:
        return caps & Renderer::Red32F_RenderTarget;
    case imaging::PfRGB16:
        return caps & Renderer::RGB16U_RenderTarget;
    case imaging::PfRGB16F:
        return caps & Renderer::RGB16F_RenderTarget;
    case imaging::PfRGB32F:
        return caps & Renderer::RGB32F_RenderTarget;
    case imaging::PfRGBA16:
        return caps & Renderer::RGBA16U_RenderTarget;
    case imaging::PfRGBA16F:
        return caps & Renderer::RGBA16F_RenderTarget;
    case imaging::PfRGBA32F:
        return caps & Renderer::RGBA32F_RenderTarget;
    case imaging::PfRGB32:
    case imaging::PfRGBA32:
        ORU_ASSERT_MSG(false, "RGB[A]32 format not supported for GPU filtering for the moment.");
        return false;
    default:
        ORU_ASSERT(false);
        return false;
    }
}

bool RendererGL::isRenderTargetFormatSupported(PixelFormat format)
{
    // Latched on first use, as in chooseTextureFormat().
    static const int systemInfo = getSystemInfo();
    static const int caps = getTextureCapabilities();
    return isRenderTargetFormatSupportedFor(systemInfo, caps, format);
}

PixelFormat RendererGL::getReadbackFormat(PixelFormat textureFormat)
{
    // The environment is used without a null check, so this and getUploadFormat() are valid only
    // between startup and shutdown.
    return _environment->readbackFormatFor(textureFormat);
}

PixelFormat RendererGL::getUploadFormat(PixelFormat sourceFormat, PixelFormat textureFormat)
{
    // The environment takes the texture format first, the reverse of this method's own order. Both
    // have the same type, so the compiler would not catch a swap.
    return _environment->uploadFormatFor(textureFormat, sourceFormat);
}

void RendererGL::copyTextureTarget(util::SharedPtr<TextureTarget> destination,
                                   const util::SharedPtr<TextureTarget>& source, const math::Recti& srcrect,
                                   const math::Vec2i& pos)
{
    if (!destination || !source)
        return;
    util::SharedPtr<Texture> texture = source->texture();
    if (!texture)
        return;
    // The source can push its pixels only if its format can be attached to a frame-buffer object
    // and reading back from one works. Otherwise the destination pulls them from the source's
    // texture.
    if (isRenderTargetFormatSupported(texture->pixelFormat()) && (getSystemInfo() & FBOReadback))
        source->copyToTexture(destination->texture(), srcrect, pos);
    else
        destination->copyFromTexture(texture, srcrect, pos);
}

util::SharedPtr<Texture> RendererGL::getDefaultTexture()
{
    // Built on first use and again after releaseDefaultTexture(). It is a 2x2 texture of zero
    // bytes, that is, transparent black.
    if (!_defaultTexture) {
        _defaultTexture = createTexture(math::Vec2i(2, 2), imaging::PfRGBA8, DrawParameters());
        auto image = imaging::ImageData<std::uint8_t, 4>::createShared(2, 2);
        // Each row is 2 pixels of 4 bytes, so 8 bytes are cleared; going through line(y) avoids
        // assuming that rows are contiguous.
        for (int y = 0; y < 2; ++y)
            std::memset(image->line(y), 0, 2 * 4);
        _defaultTexture->uploadRGBA(image, math::Recti(0, 0, 2, 2), math::Vec2i(0, 0));
    }
    return _defaultTexture;
}

bool RendererGL::getGPUMemoryInfo(bool* available, std::uint64_t* freeBytes, bool* available2,
                                  std::uint64_t* largestFreeBlock)
{
    // Both availability flags receive the same answer and either may be null. The two size
    // pointers are handed to the environment unchecked here, and stay untouched if there is no
    // environment.
    const bool result = _environment && _environment->getMemoryInfo(freeBytes, largestFreeBlock);
    if (available)
        *available = result;
    if (available2)
        *available2 = result;
    return result;
}

util::SharedPtr<Shader> RendererGL::createShader(const std::string& name, const std::string& defines)
{
    util::SharedPtr<Shader> shader = ShaderGL::createFromFiles(*this, name, defines);
    // Listeners are told of the failure and the caller still receives the empty pointer.
    // createShaderFromSources() emits no such signal itself.
    if (!shader)
        onInternalError().emit(1);
    return shader;
}

util::SharedPtr<Shader> RendererGL::createShaderFromSources(const std::vector<std::string>& fragmentSources,
                                                            const std::vector<std::string>& vertexSources)
{
    return ShaderGL::createFromSources(*this, fragmentSources, vertexSources, "unnamed");
}

void RendererGL::clearShaderCache()
{
    ShaderGL::clearCache();
    updateMemoryInfo();
}

void RendererGL::clearTextureCache()
{
    TextureGL::flushTextureCache();
    updateMemoryInfo();
}

void RendererGL::releaseDefaultTexture()
{
    _defaultTexture.reset();
}

std::uint64_t RendererGL::estimateTextureMemory(math::Vec2i size, PixelFormat format, bool mipmapped)
{
    return TextureGL::memorySize(size, format, mipmapped);
}

math::Vec2i RendererGL::getMaxTextureSize()
{
    return _maxTextureSize;
}

bool RendererGL::hasCurrentContext()
{
    // Every context made here shares the first one's objects.
    return platform::gl::currentContext() != nullptr;
}

util::SharedPtr<RendererContext> RendererGL::getContext()
{
    return _glContext;
}

void RendererGL::releaseContext()
{
    // Gives up this renderer's reference only; the GL context lives on while other wrappers are
    // counted for it.
    _glContext.reset();
}

void RendererGL::makeCurrent(const ContextParams& params)
{
    // params matters only in this case; an existing context is used as it is.
    if (!_glContext)
        createDummyWindowContext(params);
    for (int tooMuch = 0; tooMuch < 10; ++tooMuch) {
        if (tooMuch >= 2)
            ORU_GPU_REPORT(++tooMuch < 3);
        _glContext->makeCurrent();
        // The context's own makeCurrent() returns nothing, so success is judged by asking the
        // platform. From the third round on a report is raised, and after the last failure the
        // method returns without an error.
        if (_glContext->getGLRC() == platform::gl::currentContext())
            return;
    }
}

void RendererGL::contextCreated() {}

int RendererGL::getSystemInfo()
{
    return _systemInfo;
}

bool RendererGL::hasSystemInfo(int bits, PixelFormat format)
{
    // Recognises formats of type 2 with 32 bits per channel, for the vendor exception below.
    const bool float32 =
        imaging::RAW_PF_EXTRACT_TYPE(format) == 2 && imaging::RAW_PF_EXTRACT_BITS_PER_CHANNEL(format) == 32;
    // The exception applies when exactly this bit is asked for. Vendor id 3 then gets true for
    // such formats even if the bit is absent from _systemInfo.
    if (bits == NeedsInitialisedTexturesOnce && _vendorId == 3 && float32)
        return true;
    // For a mask of several bits, one that is set is enough.
    return (_systemInfo & bits) != 0;
}

bool RendererGL::setSystemInfo(int bits, bool on)
{
    const bool before = (_systemInfo & bits) != 0;
    if (on)
        _systemInfo |= bits;
    else if (before)
        _systemInfo &= ~bits;
    // Returning the earlier state lets a caller undo a change: if switching a bit on returned
    // false, passing false again restores it. This is exact for single bits; a mask reports true
    // as soon as one of its bits was set.
    return before;
}

int RendererGL::getTextureCapabilities()
{
    return _textureCaps;
}

std::vector<text::FastString> RendererGL::getInfoStrings()
{
    return {_vendor, _renderer, _version, _extensions, _shadingLanguageVersion};
}

// Creates, publishes and starts the renderer on the calling thread. A second call while one is
// loaded raises an assertion, ignores ctx and returns true. Whenever false is returned the global
// renderer is empty, so loading may be tried again.
bool loadRenderer(const GLContextType& ctx)
{
    if (renderer()) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!s_renderer));
        return true;
    }
    try {
        util::SharedPtr<Renderer> r(new RendererGL(ctx));
        // Published before startup() so that code reached from there can already find it through
        // renderer().
        detail::setGlobalRenderer(r);
        if (!r->startup()) {
            detail::setGlobalRenderer({});
            return false;
        }
        // Reads the system information, which is there only once startup() has succeeded.
        RendererContextGL::initDelayedContextDeletion();
        // GL jobs run only on the dispatcher's GL thread: unless the program marked one, it is the
        // thread that holds the context. Without it a tile request waiting for a GL job never ends.
        if (!thread::defaultJobDispatcher()->adoptGLThread())
            ORU_LOG(debug::LogError, "The renderer's thread is not the GL thread of the job dispatcher.");
        ORU_LOG(debug::LogTrace, "Calling 'oru::gpu::loadRenderer():registerTextureImageFormat'");
        registerTextureImageFormat();
        return true;
    } catch (const std::exception& e) {
        ORU_LOG(debug::LogError, "Failed to load GL renderer: %*") % e.what();
        // The exception may come from the constructor, before anything was published, or from a
        // later step; clearing covers both.
        detail::setGlobalRenderer({});
        return false;
    }
}

void unloadRenderer()
{
    util::SharedPtr<Renderer> r = renderer();
    if (!r) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(s_renderer));
        return;
    }
    // The renderer is still the global one during shutdown, so code called from there can reach
    // it. The local reference is dropped next, which leaves the global one to be cleared last.
    r->shutdown();
    r.reset();
    detail::setGlobalRenderer({});
}

} // namespace oru::gpu
