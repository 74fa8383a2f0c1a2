/*
 * Splits the work between an abstract base and the desktop OpenGL class. GLEnvironment holds the
 * stored results, the format caches and the shared GL calls, and its detectCaps drives the virtual
 * detection steps that OpenGLEnvironment supplies. Until detectCaps has run, the capability
 * queries answer from zeros and empty sets. Afterwards the plain getters and bit tests read stored
 * values without calling GL, while format queries may still probe the driver the first time a
 * format is asked for.
 */
#pragma once
// What the OpenGL implementation behind the current context can do: version, vendor,
// extensions, the renderer's capability bits, and the tables from pixel formats to GL formats.

#include "imaging/PixelFormat.h"

#include <GL/glew.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace oru::gpu {

// A forward declaration is enough, since it is only passed by reference here.
struct DrawParameters;

// The version and extension flags the detection reads (GLEW's, after its initialisation).
struct GLFlags
{
    // All false by default, so an environment whose flags were never set behaves like a driver
    // with none of these features.
    bool version12 = false, version13 = false, version15 = false, version20 = false;
    bool extFramebufferObject = false, extBlendFuncSeparate = false, arbVertexShader = false;
    bool arbFragmentShader = false, extBlendColor = false, arbImaging = false, extGpuShader4 = false;
    bool arbTextureNonPowerOfTwo = false, arbHalfFloatPixel = false, nvHalfFloat = false;
    bool arbMultisample = false, arbTextureFloat = false;

    static GLFlags fromGlew();
};

std::pair<int, int> parseGLVersion(const std::string& s);
std::pair<int, int> parseGLESVersion(const std::string& s);
std::string framebufferStatusString(GLenum status);
std::string glVersionString();

// Subclasses supply the format tables and the probes; this class decides when they run and
// remembers their answers.
class GLEnvironment
{
public:
    GLEnvironment(bool isES, int major, int minor);
    virtual ~GLEnvironment();
    // Not copyable: the object describes one context and is meant to be shared by pointer.
    GLEnvironment(const GLEnvironment&) = delete;
    GLEnvironment& operator=(const GLEnvironment&) = delete;

    // These ask GL on each call, unlike the stored results further down; they are virtual, so a
    // subclass can answer differently.
    virtual std::string getExtensionsString();
    virtual std::string getRendererString();
    virtual std::string getShadingLanguageVersion();
    virtual std::string getVendorString();
    virtual GLenum internalFormatFor(imaging::PixelFormat format) = 0;
    virtual GLenum formatFor(imaging::PixelFormat format) = 0;
    virtual GLenum dataTypeFor(imaging::PixelFormat format) = 0;
    virtual imaging::PixelFormat readbackFormatFor(imaging::PixelFormat textureFormat) = 0;
    virtual imaging::PixelFormat uploadFormatFor(imaging::PixelFormat textureFormat,
                                                 imaging::PixelFormat sourceFormat) = 0;
    // Returns the bits and leaves storing them to detectCaps. The next method relies on that
    // stored value.
    virtual int detectSystemInfo() = 0;
    virtual int detectTextureCapabilities() = 0;
    virtual bool isFormatSupported(imaging::PixelFormat format) = 0;
    virtual bool testTextureCreation(imaging::PixelFormat format);
    virtual bool testRenderTarget(imaging::PixelFormat format) = 0;

    void detectCaps();
    void detectVendor();
    bool hasExtension(const std::string& name) const { return extensions_.count(name) != 0; }
    // True when at least one of the given bits is set, not necessarily all: stored bits 4 tested
    // with 6 (4 + 2) give true. To require several bits, test them one at a time.
    bool testSystemInfo(int bits) const { return (system_info_ & bits) != 0; }
    bool testTextureCapabilities(int bits) const { return (texture_caps_ & bits) != 0; }
    // These two are not const because the first question about a format probes the driver and
    // stores the answer. They need the context to be current at that moment.
    bool textureFormatCreatable(imaging::PixelFormat format);
    bool textureFormatRenderable(imaging::PixelFormat format);
    // (creatable, renderable), with the INFO records that say why not.
    std::pair<bool, bool> checkTextureFormat(imaging::PixelFormat format);

    // Leaves the target bound to 0 afterwards. The result only means something when checkErrors is
    // set.
    bool specifyTexture(GLuint texture, GLenum target, GLint wrap, imaging::PixelFormat format, int width,
                        int height, int border, const void* data, const DrawParameters& params,
                        bool checkErrors);
    bool attachTexture(int bindType, GLuint texture, GLenum target, int level, bool check);

    bool isES() const { return is_es_ != 0; }
    int majorVersion() const { return major_version_; }
    int minorVersion() const { return minor_version_; }
    int systemInfo() const { return system_info_; }
    int textureCaps() const { return texture_caps_; }
    int vendorId() const { return vendor_id_; }
    int maxTextureSize() const { return max_texture_size_; }
    // A reference to the member, valid only as long as this environment lives.
    const std::set<std::string>& extensions() const { return extensions_; }

protected:
    std::int32_t is_es_;
    std::int32_t major_version_;
    std::int32_t minor_version_;
    std::int32_t system_info_ = 0;
    // Holds two groups of bits: the general ones from detectTextureCapabilities and the render
    // target bits that detectCaps adds after probing.
    std::int32_t texture_caps_ = 0;
    // A missing entry means not asked yet; false means that the format was tried or ruled out.
    // Nothing removes entries.
    std::map<imaging::PixelFormat, bool> creatable_formats_;
    std::map<imaging::PixelFormat, bool> renderable_formats_;
    std::set<std::string> extensions_;
    // 0 for no match, then 1 nvidia, 2 ati, 3 intel, 4 chromium, 5 mesa.
    std::int32_t vendor_id_ = 0;
    std::int32_t max_texture_size_ = 0;
};

// Desktop OpenGL, driven by the GLEW flags, the extension names and the vendor id together.
class OpenGLEnvironment : public GLEnvironment
{
public:
    OpenGLEnvironment(int major, int minor);

    std::string getShadingLanguageVersion() override;
    GLenum internalFormatFor(imaging::PixelFormat format) override;
    GLenum formatFor(imaging::PixelFormat format) override;
    GLenum dataTypeFor(imaging::PixelFormat format) override;
    imaging::PixelFormat readbackFormatFor(imaging::PixelFormat textureFormat) override;
    imaging::PixelFormat uploadFormatFor(imaging::PixelFormat textureFormat,
                                         imaging::PixelFormat sourceFormat) override;
    int detectSystemInfo() override;
    int detectTextureCapabilities() override;
    bool isFormatSupported(imaging::PixelFormat format) override;
    bool testRenderTarget(imaging::PixelFormat format) override;

    // Reports stored figures; call updateMemoryInfo first for fresh ones.
    bool getMemoryInfo(std::uint64_t* freeBytes, std::uint64_t* largestFreeBlock) const;
    void updateMemoryInfo();
    // The four figures of GL_TEXTURE_FREE_MEMORY_ATI, in kilobytes.
    void applyMemoryInfo(const GLint kilobytes[4]);

    // What detection reads besides GL strings; tests set them to stand for other drivers.
    void setFlags(const GLFlags& flags) { _flags = flags; }
    const GLFlags& flags() const { return _flags; }
    // This platform answers 0, so the rules tied to a system version never apply.
    void setWindowsVersionNumber(int number) { _windowsVersion = number; }
    // Lets tests put figures in place of a measurement.
    void setHasAtiMeminfo(bool on) { has_ati_meminfo_ = on; }

private:
    void disableMultisampling();

    // Written by detectSystemInfo, so a value set by hand lasts only when it is set after
    // detectCaps.
    bool has_ati_meminfo_ = false;
    // This and the next field are in bytes, already converted from the driver's kilobytes.
    std::uint64_t free_memory_ = 0;
    std::uint64_t largest_free_block_ = 0;
    GLFlags _flags;
    // Major version times 1000 plus a remainder; detection uses only the thousands.
    int _windowsVersion = 0;
};

// Reads the version, constructs and detects; GL thread, context current, GLEW initialised.
OpenGLEnvironment* createOpenGLEnvironment();

} // namespace oru::gpu
