/*
 * Finds out what the current OpenGL context can do and turns it into capability bits, a vendor id
 * and pixel format tables. createOpenGLEnvironment parses the version, hands in the GLEW flags and
 * runs detectCaps, which fills vendor and extensions first, then the system bits, then the texture
 * bits, because later stages read what earlier ones stored. Format answers come from real probes,
 * which create a texture and attach it to a framebuffer, and are cached per format. Detection and
 * probes call GL, so a context must be current on the calling thread.
 */
#include "gpu/gl2/GLEnvironment.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/DrawParameters.h"
#include "gpu/Renderer.h"
#include "gpu/gl2/glw.h"
#include "text/CString.h"
#include "text/FastString.h"
#include "text/Parse.h"
#include "util/ScopeGuard.h"

#include <cstdio>
#include <vector>

namespace oru::gpu {

using imaging::PixelFormat;

namespace {

std::string glString(GLenum name)
{
    // glGetString returns null on an error, and building a std::string from null is undefined, so
    // a failed query becomes an empty string.
    const GLubyte* s = glGetString(name);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
}

std::vector<std::string> splitAtBlanks(const std::string& s)
{
    std::vector<std::string> pieces;
    for (const text::FastString& piece : text::split(text::FastString(s), text::FastString(" ")))
        pieces.push_back(piece.toStdString());
    return pieces;
}

// Takes bits 15 to 20 of the format value, the part formatFor switches on. For example 0x18000 has
// bits 15 and 16 set and gives 3. It must stay constexpr because it also forms the case labels,
// and two labels with equal results would not compile.
constexpr std::uint32_t channelMaskOf(std::uint32_t pf)
{
    return (pf >> 15) & 0x3F;
}

// Keeps the low twelve bits, which dataTypeFor switches on. They do not overlap the channel bits
// above, so formats that differ only in their channels share one data type.
constexpr std::uint32_t sampleKindOf(std::uint32_t pf)
{
    return pf & 0xFFF;
}

} // namespace

// The GLEW variables stay false until glewInit has run, so calling this earlier gives an
// environment that seems to support nothing.
GLFlags GLFlags::fromGlew()
{
    GLFlags f;
    f.version12 = GLEW_VERSION_1_2;
    f.version13 = GLEW_VERSION_1_3;
    f.version15 = GLEW_VERSION_1_5;
    f.version20 = GLEW_VERSION_2_0;
    f.extFramebufferObject = GLEW_EXT_framebuffer_object;
    f.extBlendFuncSeparate = GLEW_EXT_blend_func_separate;
    f.arbVertexShader = GLEW_ARB_vertex_shader;
    f.arbFragmentShader = GLEW_ARB_fragment_shader;
    f.extBlendColor = GLEW_EXT_blend_color;
    f.arbImaging = GLEW_ARB_imaging;
    f.extGpuShader4 = GLEW_EXT_gpu_shader4;
    f.arbTextureNonPowerOfTwo = GLEW_ARB_texture_non_power_of_two;
    f.arbHalfFloatPixel = GLEW_ARB_half_float_pixel;
    f.nvHalfFloat = GLEW_NV_half_float;
    f.arbMultisample = GLEW_ARB_multisample;
    f.arbTextureFloat = GLEW_ARB_texture_float;
    return f;
}

// Reads "major.minor" from the start of the string and ignores what follows: "4.6.0 Vendor" stops
// at the second dot and gives (4, 6), and "3.10" gives (3, 10). Text that does not begin with
// digits, a dot and a digit gives (0, 0).
std::pair<int, int> parseGLVersion(const std::string& s)
{
    const std::size_t n = s.size();
    if (n < 3 || s[0] < '0' || s[0] > '9')
        return {0, 0};
    std::size_t i = 0;
    // Stopping at n - 2 keeps s[i + 1] inside the string. With "123" the loop ends at i = 1, finds
    // '2' instead of a dot, and the result is (0, 0).
    while (i < n - 2 && s[i] >= '0' && s[i] <= '9')
        ++i;
    if (s[i] != '.' || s[i + 1] < '0' || s[i + 1] > '9')
        return {0, 0};
    std::size_t j = i + 1;
    while (j < n && s[j] >= '0' && s[j] <= '9')
        ++j;
    // At most six digits for each number, so std::stoi cannot overflow and throw.
    if (i > 6 || j - i - 1 > 6)
        return {0, 0};
    return {std::stoi(s.substr(0, i)), std::stoi(s.substr(i + 1, j - i - 1))};
}

// The prefix is exactly ten characters long, so "OpenGL ES 3.2" leaves "3.2" and gives (3, 2). A
// string that is too short fails the comparison, which keeps substr(10) from throwing.
std::pair<int, int> parseGLESVersion(const std::string& s)
{
    if (s.compare(0, 10, "OpenGL ES ") != 0)
        return {0, 0};
    return parseGLVersion(s.substr(10));
}

std::string framebufferStatusString(GLenum status)
{
    switch (status) {
    case 0x8CD5:
        return "GL_COMPLETE";
    case 0x8CD6:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case 0x8CD7:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case 0x8CD9:
        return "GLw_FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
    case 0x8CDA:
        return "GLW_RAMEBUFFER_INCOMPLETE_FORMATS";
    case 0x8CDB:
        return "GLW_RAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case 0x8CDC:
        return "GLW_RAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case 0x8CDD:
        return "GLW_FRAMEBUFFER_UNSUPPORTED";
    default:
        break;
    }
    // An unlisted status is shown in hexadecimal, for example 0x8cd8. Sixteen characters hold
    // "0x", eight digits and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "0x%x", static_cast<unsigned>(status));
    return buffer;
}

std::string glVersionString()
{
    return glString(GL_VERSION);
}

// Only stores the version. Detection is left to detectCaps because it needs virtual methods of the
// derived class, which a base constructor cannot reach.
GLEnvironment::GLEnvironment(bool isES, int major, int minor)
    : is_es_(isES ? 1 : 0), major_version_(major), minor_version_(minor)
{
}

GLEnvironment::~GLEnvironment() = default;

std::string GLEnvironment::getExtensionsString()
{
    return glString(GL_EXTENSIONS);
}

std::string GLEnvironment::getRendererString()
{
    return glString(GL_RENDERER);
}

// The base has no answer; OpenGLEnvironment overrides this with the real query.
std::string GLEnvironment::getShadingLanguageVersion()
{
    return std::string();
}

std::string GLEnvironment::getVendorString()
{
    return glString(GL_VENDOR);
}

// The id is the word's position in the list counted from 1, and 0 means that no word matched.
// Other rules test these numbers directly, so the order of the list must not change.
void GLEnvironment::detectVendor()
{
    static const char* const kWords[] = {"nvidia", "ati", "intel", "chromium", "mesa"};
    vendor_id_ = 0;
    for (const std::string& piece : splitAtBlanks(getVendorString()))
        for (int id = 1; id <= 5; ++id)
            if (text::stringsEqualIgnoreCase(piece.c_str(), kWords[id - 1]))
                vendor_id_ = id;
}

// Must run once the flags are set, since both detection steps read them. The order inside is
// fixed: vendor and extensions feed detectSystemInfo, and its result must be stored before
// detectTextureCapabilities asks for ProxyTextureDefect.
void GLEnvironment::detectCaps()
{
    detectVendor();
    for (const std::string& piece : splitAtBlanks(getExtensionsString()))
        extensions_.insert(piece);
    ORU_LOG(debug::LogTrace, "Detecting caps for %* %*.%* vendor: '%*' (internal id: %*).") %
        (is_es_ ? "OpenGL ES" : "OpenGL") % major_version_ % minor_version_ % getVendorString() % vendor_id_;
    system_info_ = detectSystemInfo();
    texture_caps_ = detectTextureCapabilities();
    static const std::pair<PixelFormat, int> kRenderTargets[] = {
        {imaging::PfRGBA16F, Renderer::RGBA16F_RenderTarget},
        {imaging::PfRGB16F, Renderer::RGB16F_RenderTarget},
        {imaging::PfRed16F, Renderer::Red16F_RenderTarget},
        {imaging::PfRGBA32F, Renderer::RGBA32F_RenderTarget},
        {imaging::PfRGB32F, Renderer::RGB32F_RenderTarget},
        {imaging::PfRGBA16, Renderer::RGBA16U_RenderTarget},
        {imaging::PfRGB16, Renderer::RGB16U_RenderTarget},
        {imaging::PfRed32F, Renderer::Red32F_RenderTarget},
        {imaging::PfRed8, Renderer::Red8_RenderTarget},
        {imaging::PfRed16, Renderer::Red16_RenderTarget}};
    // The probes below consult isFormatSupported, which reads texture_caps_, so this loop can only
    // follow the assignment above. A format earns its bit only when a texture of it can be created
    // and also rendered to.
    for (const auto& [format, bit] : kRenderTargets)
        if (checkTextureFormat(format).second)
            texture_caps_ |= bit;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    max_texture_size_ = maxSize;
    ORU_ASSERT(max_texture_size_ > 0);
}

// Renderability is not probed for a format that cannot be created, so (false, true) never comes
// back.
std::pair<bool, bool> GLEnvironment::checkTextureFormat(PixelFormat format)
{
    if (!textureFormatCreatable(format)) {
        ORU_LOG(debug::LogInfo, "Cannot create texture of format: %*.") %
            imaging::pixelFormatToString(format);
        return {false, false};
    }
    if (textureFormatRenderable(format))
        return {true, true};
    ORU_LOG(debug::LogInfo, "Texture format %* is not renderable.") % imaging::pixelFormatToString(format);
    return {true, false};
}

// The first answer is kept for the life of the environment, failures included. Changing the flags
// or capability bits later does not alter a format that was already asked for.
bool GLEnvironment::textureFormatCreatable(PixelFormat format)
{
    auto it = creatable_formats_.find(format);
    if (it != creatable_formats_.end())
        return it->second;
    // The short circuit means that GL is only tried for formats the capability table allows.
    const bool result = isFormatSupported(format) && testTextureCreation(format);
    creatable_formats_[format] = result;
    return result;
}

// Cached in the same way as creatability, but in its own map, because a format can be creatable
// without being renderable.
bool GLEnvironment::textureFormatRenderable(PixelFormat format)
{
    auto it = renderable_formats_.find(format);
    if (it != renderable_formats_.end())
        return it->second;
    const bool result = testRenderTarget(format);
    renderable_formats_[format] = result;
    return result;
}

// Allocates a 1024 by 1024 texture without data and lets the GL error state decide. The texture is
// deleted on both outcomes; only the answer survives.
bool GLEnvironment::testTextureCreation(PixelFormat format)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name));
    util::ScopeGuard cleanup([&] {
        glwBindTexture(0, GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    });
    return specifyTexture(name, GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, format, 1024, 1024, 0, nullptr,
                          DrawParameters(), true);
}

// Sets wrapping and filters, then defines level 0 of the given texture. Texture parameters and
// image calls act on the bound object, so the bind has to come first. A null data pointer reserves
// storage and leaves the contents undefined.
bool GLEnvironment::specifyTexture(GLuint texture, GLenum target, GLint wrap, PixelFormat format, int width,
                                   int height, int border, const void* data, const DrawParameters& params,
                                   bool checkErrors)
{
    const GLenum internalFormat = internalFormatFor(format);
    const GLenum transferFormat = formatFor(format);
    const GLenum dataType = dataTypeFor(format);
    glwBindTexture(0, static_cast<int>(target), static_cast<int>(texture));
    // On return the target is bound to 0, not to what was bound before. Callers that want to go on
    // using the texture must bind it again.
    util::ScopeGuard unbind([&] { glwBindTexture(0, static_cast<int>(target), 0); });
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    const bool linear = params.min == IM_LINEAR;
    GLint minFilter = GL_NEAREST;
    switch (params.mipmap) {
    case MM_OFF:
        minFilter = linear ? GL_LINEAR : GL_NEAREST;
        break;
    case MM_LINEAR:
        minFilter = linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        break;
    case MM_NEAREST:
        minFilter = linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
        break;
    default:
        ORU_ASSERT(false);
        break;
    }
    // Only level 0 is defined here. With a mipmapping filter the texture is incomplete until its
    // remaining levels have been supplied elsewhere.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, params.mag == IM_LINEAR ? GL_LINEAR : GL_NEAREST);
    glwTexImage2D(target, 0, static_cast<GLint>(internalFormat), width, height, border, transferFormat,
                  dataType, data);
    // Without checkErrors the result is true whatever GL did, and the error state is left unread.
    return !checkErrors || glGetError() == GL_NO_ERROR;
}

// Works on the framebuffer currently bound for the given bind type, so the caller binds it first.
// Texture 0 detaches the colour attachment. With check off the result is true without asking GL
// for the framebuffer status.
bool GLEnvironment::attachTexture(int bindType, GLuint texture, GLenum target, int level, bool check)
{
    GLenum fbTarget = 0;
    if (bindType == FBO_Bind_Draw)
        fbTarget = GL_FRAMEBUFFER_EXT;
    else if (bindType == FBO_Bind_Read)
        fbTarget = GL_READ_FRAMEBUFFER_EXT;
    else
        ORU_ASSERT_MSG(false, "Invalid FBO bind type!");
    glFramebufferTexture2DEXT(fbTarget, GL_COLOR_ATTACHMENT0_EXT, target, texture, level);
    if (!check)
        return true;
    const GLenum status = glCheckFramebufferStatusEXT(fbTarget);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT)
        return true;
    ORU_LOG(debug::LogDebug, "Check framebuffer status returned: %*.") % framebufferStatusString(status);
    return false;
}

OpenGLEnvironment::OpenGLEnvironment(int major, int minor) : GLEnvironment(false, major, minor) {}

std::string OpenGLEnvironment::getShadingLanguageVersion()
{
    // The query is only made from OpenGL 2.0 on, where core GL defines it. The words returned
    // otherwise do not start with a number, which matters to the Intel rule in detectSystemInfo
    // that parses the first piece.
    std::string result = "not supported";
    if (_flags.version20)
        result = glString(GL_SHADING_LANGUAGE_VERSION);
    return result;
}

// Gives the sized format in which GL is asked to store the texture; formatFor and dataTypeFor
// describe the pixels in client memory instead.
GLenum OpenGLEnvironment::internalFormatFor(PixelFormat format)
{
    switch (format) {
    case imaging::PfRGB8:
        return GL_RGB8;
    case imaging::PfRGB16:
        return GL_RGB16;
    case imaging::PfRGB16F:
        return GL_RGB16F_ARB;
    case imaging::PfRGB32F:
        return GL_RGB32F_ARB;
    case imaging::PfRGBA8:
        return GL_RGBA8;
    case imaging::PfRGBA16:
        return GL_RGBA16;
    case imaging::PfRGBA16F:
        return GL_RGBA16F_ARB;
    case imaging::PfRGBA32F:
        return GL_RGBA32F_ARB;
    // Stored like PfRGBA8, since the BGRA order concerns only the transfer and formatFor reports
    // it there.
    case imaging::PfBGRA8:
        return GL_RGBA8;
    case imaging::PfRed8:
        return GL_R8;
    case imaging::PfRed16:
        return GL_R16;
    case imaging::PfRed16F:
        return GL_R16F;
    case imaging::PfRed32F:
        return GL_R32F;
    default:
        break;
    }
    ORU_LOG(debug::LogError, "Falling back to GL_RGBA/unknown internal bit depth for unhandled pixel format: "
                             "%* (internal identifier: %*)!") %
        imaging::pixelFormatToString(format) % static_cast<std::int32_t>(format);
    // The old component-count form of an internal format: four channels, with the depth left to
    // the driver.
    return 4;
}

// Switches on the channel bits alone, so a format of any depth lands on the case of the 8-bit
// format with the same channels. Unknown channels are logged and treated as GL_RGBA.
GLenum OpenGLEnvironment::formatFor(PixelFormat format)
{
    switch (channelMaskOf(format)) {
    case channelMaskOf(imaging::PfRed8):
        return GL_RED;
    case channelMaskOf(imaging::PfRGB8):
        return GL_RGB;
    case channelMaskOf(imaging::PfRGBA8):
        return GL_RGBA;
    case channelMaskOf(imaging::PfLum8):
        return GL_LUMINANCE;
    case channelMaskOf(imaging::PfBGRA8):
        return GL_BGRA;
    default:
        break;
    }
    ORU_LOG(debug::LogError,
            "Falling back to GL_RGBA for unhandled pixel format: %* (internal identifier: %*)!") %
        imaging::pixelFormatToString(format) % static_cast<std::int32_t>(format);
    return GL_RGBA;
}

// Switches on the low twelve bits alone. The RGB formats serve as samples of their component type,
// and any format that shares those bits takes the same case.
GLenum OpenGLEnvironment::dataTypeFor(PixelFormat format)
{
    switch (sampleKindOf(format)) {
    case sampleKindOf(imaging::PfRGB8):
        return GL_UNSIGNED_BYTE;
    case sampleKindOf(imaging::PfRGB16):
        return GL_UNSIGNED_SHORT;
    case sampleKindOf(imaging::PfRGB32):
        return GL_UNSIGNED_INT;
    case sampleKindOf(imaging::PfRGB16F):
        return GL_HALF_FLOAT;
    case sampleKindOf(imaging::PfRGB32F):
        return GL_FLOAT;
    default:
        break;
    }
    ORU_LOG(debug::LogError, "Falling back to GL_UNSIGNED_BYTE data type for unhandled pixel pixel format: "
                             "%* (internal identifier: %*)!") %
        imaging::pixelFormatToString(format) % static_cast<std::int32_t>(format);
    return GL_UNSIGNED_BYTE;
}

namespace {

// The plain formats give themselves; half floats need half-float transfers, else their float twins.
bool transferFormatFor(PixelFormat f, bool halfFloatPixels, PixelFormat& out)
{
    switch (f) {
    case imaging::PfRGB8:
    case imaging::PfRGB16:
    case imaging::PfRGB32F:
    case imaging::PfRGBA8:
    case imaging::PfRGBA16:
    case imaging::PfRGBA32F:
    case imaging::PfBGRA8:
    case imaging::PfRed8:
    case imaging::PfRed16:
    case imaging::PfRed32F:
        out = f;
        return true;
    case imaging::PfRGB16F:
        // Without half-float transfers the pixels travel as 32-bit floats with the same channels,
        // so the client buffer needs twice the space: 12 bytes a pixel instead of 6 for RGB.
        out = halfFloatPixels ? f : imaging::PfRGB32F;
        return true;
    case imaging::PfRGBA16F:
        out = halfFloatPixels ? f : imaging::PfRGBA32F;
        return true;
    case imaging::PfRed16F:
        out = halfFloatPixels ? f : imaging::PfRed32F;
        return true;
    default:
        // out is left untouched here, and the caller must test the result before using it.
        return false;
    }
}

} // namespace

// Chooses the client-side format for reading a texture back. PfRGBA16F stays as it is with
// HalfFloatPixelBit and becomes PfRGBA32F without it, so buffers must be sized from the result,
// not from the texture's format. An unhandled format is logged, asserts and comes back unchanged.
PixelFormat OpenGLEnvironment::readbackFormatFor(PixelFormat textureFormat)
{
    PixelFormat out = textureFormat;
    if (transferFormatFor(textureFormat, testSystemInfo(Renderer::HalfFloatPixelBit), out))
        return out;
    ORU_LOG(debug::LogError,
            "Request readback format for not handled pixel format: %* (internal identifier: %*") %
        imaging::pixelFormatToString(textureFormat) % static_cast<std::int32_t>(textureFormat);
    ORU_ASSERT(false);
    return textureFormat;
}

// Starts from the source pixels, so the driver converts them to the texture's format during the
// upload. PfRed16F pixels go up as they are with HalfFloatPixelBit and as PfRed32F without it.
PixelFormat OpenGLEnvironment::uploadFormatFor(PixelFormat textureFormat, PixelFormat sourceFormat)
{
    // Without hardware acceleration the texture's own format is demanded, whatever the source
    // holds, and the pixels must already be in that format when uploaded.
    if (!testSystemInfo(Renderer::HwAccelerated))
        return textureFormat;
    PixelFormat out = sourceFormat;
    if (transferFormatFor(sourceFormat, testSystemInfo(Renderer::HalfFloatPixelBit), out))
        return out;
    ORU_LOG(debug::LogError,
            "Request upload format for not handled pixel format: %* (internal identifier: %*") %
        imaging::pixelFormatToString(textureFormat) % static_cast<std::int32_t>(textureFormat);
    ORU_ASSERT(false);
    return textureFormat;
}

void OpenGLEnvironment::disableMultisampling()
{
    // The two queries below are only valid enums when multisampling is supported.
    if (!_flags.arbMultisample)
        return;
    GLint multisample = 0, sampleBuffers = 0;
    glGetIntegerv(GL_MULTISAMPLE_ARB, &multisample);
    glGetIntegerv(GL_SAMPLE_BUFFERS_ARB, &sampleBuffers);
    ORU_LOG(debug::LogInfo, "GL_MULTISAMPLE_ARB=%* GL_SAMPLE_BUFFERS_ARB=%*") % multisample % sampleBuffers;
    if (multisample)
        glDisable(GL_MULTISAMPLE_ARB);
    // Read again so that the log shows whether the driver really turned it off.
    glGetIntegerv(GL_MULTISAMPLE_ARB, &multisample);
    ORU_LOG(debug::LogInfo, "GL_MULTISAMPLE_ARB=%*") % multisample;
}

// Collects the bits in a local variable that detectCaps stores afterwards. Rules that depend on an
// earlier rule must therefore test bits, because testSystemInfo would still see the old value.
int OpenGLEnvironment::detectSystemInfo()
{
    disableMultisampling();
    int bits = Renderer::MultipleOpenGLWindowsDefect | Renderer::UnpackSubImageBit |
               Renderer::PackSubImageBit | Renderer::FragmentShaderHighpSupport;
    if (_flags.version13)
        bits |= Renderer::HwAccelerated;
    if (_flags.extFramebufferObject)
        bits |= Renderer::FrameBufferObjectBit | Renderer::OffscreenRenderSupport;
    if (_flags.extBlendFuncSeparate)
        bits |= Renderer::BlendFunctionSeparateBit;
    if (_flags.arbVertexShader)
        bits |= Renderer::VertexShaderBit;
    if (_flags.arbFragmentShader && _flags.version15)
        bits |= Renderer::FragmentShaderBit;
    if (_flags.extBlendColor || _flags.arbImaging)
        bits |= Renderer::BlendColorBit;
    // Major version 3 is enough for any vendor; below that only ids 1 and 2, nvidia and ati,
    // qualify, and only with EXT_gpu_shader4.
    if (major_version_ >= 3 || ((vendor_id_ == 1 || vendor_id_ == 2) && _flags.extGpuShader4))
        bits |= Renderer::TextureFloatFilteringBit;
    // Judged before the Intel rule below may add float filtering.
    if (_flags.arbTextureNonPowerOfTwo && (bits & Renderer::TextureFloatFilteringBit))
        bits |= Renderer::NonPowerOfTwoTextures;
    if (_flags.arbHalfFloatPixel || _flags.nvHalfFloat)
        bits |= Renderer::HalfFloatPixelBit;
    has_ati_meminfo_ = hasExtension("GL_ATI_meminfo");
    // Intel never gets this bit, even when it lists the extension. FramebufferTargetGL then leaves
    // the read binding alone.
    if (vendor_id_ != 3 && hasExtension("GL_ARB_framebuffer_object"))
        bits |= Renderer::FBOReadback;
    // The thousands carry the major version: 6001 gives 6 and 5100 gives 5. With 0 neither the 5
    // nor the 6 rules match.
    const int systemMajor = _windowsVersion / 1000;
    if (vendor_id_ == 3) {
        // Only the first word of the shading language string counts, so "1.30 - Build 8" is read
        // as 1.30 and passes. With major version 2 such a driver gains float filtering here, yet
        // not NonPowerOfTwoTextures, which was settled above.
        const std::vector<std::string> pieces = splitAtBlanks(getShadingLanguageVersion());
        if (!pieces.empty() && text::toDouble(pieces.front(), 0) >= 1.3)
            bits |= Renderer::TextureFloatFilteringBit;
        bits |= Renderer::SlowGPUGenerateMipmaps;
        if (!_flags.version15) {
            if (systemMajor == 5)
                bits |= Renderer::ProxyTextureDefect | Renderer::FullscreenSecondaryWindowDefect;
            else if (systemMajor == 6)
                bits |= Renderer::ProxyTextureDefect | Renderer::NeedsDelayedContextDeletion;
        }
    }
    if (vendor_id_ == 2) {
        bits |= Renderer::TooAlignedMemoryDefect;
        if (systemMajor == 5)
            bits |= Renderer::NeedsInitialisedTextures;
    }
    if (vendor_id_ == 1)
        bits |= Renderer::ReadPixelsDefect;
    return bits;
}

// Finds out whether 16-bit integer channels are really stored, since a driver may accept GL_RGBA16
// and keep fewer bits. The proxy target answers this without allocating an image.
int OpenGLEnvironment::detectTextureCapabilities()
{
    int caps = 0;
    if (_flags.arbTextureFloat)
        caps |= Renderer::TextureFloatFormat;
    GLuint name = 0;
    GLenum target = GL_PROXY_TEXTURE_2D;
    // Drivers marked with ProxyTextureDefect are asked through a real texture, which is deleted
    // again below. This reads the stored system bits, so detectSystemInfo must have finished and
    // been saved.
    const bool realTexture = testSystemInfo(Renderer::ProxyTextureDefect);
    if (realTexture) {
        glGenTextures(1, &name);
        glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name));
        target = GL_TEXTURE_2D;
    }
    glwTexImage2D(target, 0, GL_RGBA16, 1024, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Zeros make a query that writes nothing count as unsupported.
    GLint sizes[4] = {0, 0, 0, 0};
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_RED_SIZE, &sizes[0]);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_GREEN_SIZE, &sizes[1]);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_BLUE_SIZE, &sizes[2]);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_ALPHA_SIZE, &sizes[3]);
    if (realTexture) {
        glwBindTexture(0, GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
    // All four channels must reach 16 bits; a driver that answers 8, 8, 8, 8 does not get the bit.
    if (sizes[0] >= 16 && sizes[1] >= 16 && sizes[2] >= 16 && sizes[3] >= 16)
        caps |= Renderer::TextureIntegerFormat;
    if (hasExtension("GL_ARB_texture_rg"))
        caps |= Renderer::TextureRedFormat;
    return caps;
}

// Judges from flags and capability bits without touching GL, as a filter before the probes. One-
// and three-channel formats follow the same depth rules, but the red ones also need
// TextureRedFormat: PfRed16 requires both the red and the integer bit. Unlisted formats are logged
// and refused.
bool OpenGLEnvironment::isFormatSupported(PixelFormat format)
{
    const bool integer = testTextureCapabilities(Renderer::TextureIntegerFormat);
    const bool flt = testTextureCapabilities(Renderer::TextureFloatFormat);
    const bool red = testTextureCapabilities(Renderer::TextureRedFormat);
    const bool half = _flags.arbHalfFloatPixel;
    switch (format) {
    case imaging::PfRGB8:
    case imaging::PfRGBA8:
        return true;
    case imaging::PfRGB16:
    case imaging::PfRGBA16:
        return integer;
    case imaging::PfRGB16F:
    case imaging::PfRGBA16F:
        return half;
    case imaging::PfRGB32F:
    case imaging::PfRGBA32F:
        return flt;
    case imaging::PfRed8:
        return red;
    case imaging::PfRed16:
        return red && integer;
    case imaging::PfRed16F:
        return half && red;
    case imaging::PfRed32F:
        return red && flt;
    default:
        break;
    }
    ORU_LOG(debug::LogError, "Request GPU support for unknown/unsupported pixel format: %* (%*)") %
        imaging::pixelFormatToString(format) % static_cast<std::int32_t>(format);
    return false;
}

// Builds a throwaway texture and framebuffer, attaches one to the other and lets the completeness
// status decide.
bool OpenGLEnvironment::testRenderTarget(PixelFormat format)
{
    if (!isFormatSupported(format))
        return false;
    GLuint name = 0;
    glGenTextures(1, &name);
    glwBindTexture(0, GL_TEXTURE_2D, static_cast<int>(name));
    // A failure is only logged here; the framebuffer check at the end still gives the verdict. The
    // call also leaves the texture unbound, and attaching works by name, so no new bind is needed.
    if (!specifyTexture(name, GL_TEXTURE_2D, GL_CLAMP_TO_EDGE, format, 1024, 1024, 0, nullptr,
                        DrawParameters(), true))
        ORU_LOG(debug::LogError, "Could not create texture for renderable check!");
    GLuint fbo = 0;
    glGenFramebuffersEXT(1, &fbo);
    glwBindFramebuffer(static_cast<int>(fbo), FBO_Bind_Draw);
    // Runs after the result has been computed. Detaching comes first because attachTexture acts on
    // the bound framebuffer; once framebuffer 0 is bound it would no longer reach this one.
    util::ScopeGuard cleanup([&] {
        attachTexture(FBO_Bind_Draw, 0, GL_TEXTURE_2D, 0, false);
        glwBindFramebuffer(0, FBO_Bind_Draw);
        glDeleteFramebuffersEXT(1, &fbo);
        glwBindTexture(0, GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    });
    return attachTexture(FBO_Bind_Draw, name, GL_TEXTURE_2D, 0, true);
}

// Hands out the last stored figures in bytes without asking the driver; they are 0 until
// updateMemoryInfo or applyMemoryInfo has run. Both pointers must be given, otherwise neither is
// written. The result tells whether the extension is there, not whether anything was written.
bool OpenGLEnvironment::getMemoryInfo(std::uint64_t* freeBytes, std::uint64_t* largestFreeBlock) const
{
    if (freeBytes && largestFreeBlock) {
        *freeBytes = free_memory_;
        *largestFreeBlock = largest_free_block_;
    }
    return has_ati_meminfo_;
}

void OpenGLEnvironment::updateMemoryInfo()
{
    if (!has_ati_meminfo_)
        return;
    GLint kilobytes[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_TEXTURE_FREE_MEMORY_ATI, kilobytes);
    applyMemoryInfo(kilobytes);
}

// Entries 0 and 2 are the free totals of the main and the auxiliary pool, entries 1 and 3 their
// largest free blocks. {1000, 400, 500, 600} gives 1500 * 1024 = 1536000 bytes free and a largest
// block of 600 * 1024 = 614400.
void OpenGLEnvironment::applyMemoryInfo(const GLint kilobytes[4])
{
    // Widened before multiplying, because 4194304 kilobytes are already 2^32 bytes and would not
    // fit in 32 bits.
    free_memory_ =
        (static_cast<std::uint64_t>(kilobytes[0]) + static_cast<std::uint64_t>(kilobytes[2])) * 1024u;
    largest_free_block_ =
        static_cast<std::uint64_t>(kilobytes[1] > kilobytes[3] ? kilobytes[1] : kilobytes[3]) * 1024u;
}

// The caller owns the returned object. An unreadable version string gives 0.0 and detection still
// runs, relying on the flags and extensions.
OpenGLEnvironment* createOpenGLEnvironment()
{
    const std::pair<int, int> version = parseGLVersion(glVersionString());
    auto* env = new OpenGLEnvironment(version.first, version.second);
    // Has to precede detectCaps; the flags start out false, and probe answers are cached as soon
    // as they are made.
    env->setFlags(GLFlags::fromGlew());
    env->detectCaps();
    return env;
}

} // namespace oru::gpu
