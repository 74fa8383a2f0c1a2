/*
 * Keeps the process-wide list of GL contexts and hands out counted wrappers around its entries.
 * createContext() first settles whether the generic implementation is needed, then tries to reuse
 * a listed context, and creates a new one that shares objects with the first entry only if none
 * can be made current. Each wrapper's destructor gives back one count, and the last one deletes
 * the context unless deletion is delayed. In that case deleteDelayedContexts() empties the list at
 * renderer shutdown. The list and flags have no lock here.
 */
#include "gpu/gl2/RendererContextGL.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/gl2/Report.h"
#include "gpu/gl2/glw.h"
#include "platform/gl/Egl.h"

#include <GL/glew.h>

#include <optional>
#include <sstream>

namespace oru::gpu {

namespace egl = platform::gl;

namespace {

// Each entry pairs a context with the number of wrappers using it. The front entry is the one that
// new contexts share with.
std::list<std::pair<NativeGLRCHandle, int>> _s_glrc_list;
// While set, destructors leave both list and counts alone, and the contexts live until
// deleteDelayedContexts().
bool _needsDelayedContextDeletion = false;
// Empty means not probed yet; the first createContext() for a real window fills it in.
std::optional<bool> s_fboAvailable;
// Set when the first context's renderer is denied. Nothing in this file clears it, so later
// requests for a hardware context are refused too.
bool s_forceGeneric = false;
std::string s_rendererTextForTest;

const char* const kDenyList[] = {"Matrox "};

std::string glText(GLenum name)
{
    const GLubyte* s = glGetString(name);
    return s ? reinterpret_cast<const char*>(s) : "";
}

const char* boolText(bool b)
{
    return b ? "true" : "false";
}

constexpr int kMakeCurrentAttempts = 10;

} // namespace

bool determineOpenGLCaps()
{
    bool fbo = false;
    // Splitting at white space compares whole names, so a longer extension name that merely begins
    // with the same text does not count.
    std::istringstream tokens(glText(GL_EXTENSIONS));
    for (std::string token; tokens >> token;)
        if (token == "GL_EXT_framebuffer_object")
            fbo = true;
    (void)glText(GL_RENDERER);
    (void)glText(GL_VENDOR);
    ORU_LOG(debug::LogDebug, "determineOpenGLCaps at end FBO = %*") % boolText(fbo);
    return fbo;
}

bool RendererContextGL::isDeniedRenderer(const std::string& rendererText)
{
    // The match is a case-sensitive substring search, so an entry may occur anywhere in the
    // renderer text.
    for (const char* entry : kDenyList)
        if (rendererText.find(entry) != std::string::npos)
            return true;
    return false;
}

bool RendererContextGL::isForcedGeneric()
{
    return s_forceGeneric;
}

int RendererContextGL::referenceCount(NativeGLRCHandle glrc)
{
    for (const auto& entry : _s_glrc_list)
        if (entry.first == glrc)
            return entry.second;
    return 0;
}

std::size_t RendererContextGL::contextCount()
{
    return _s_glrc_list.size();
}

void RendererContextGL::setRendererTextForTest(const std::string& text)
{
    s_rendererTextForTest = text;
}

util::SharedPtr<RendererContextGL> RendererContextGL::createContext(NativeDCHandle dc,
                                                                    const ContextParams& params)
{
    ORU_ASSERT(dc != NULL);
    ORU_ASSERT(!params.genericGL || !params.useDoubleBuffer);
    bool generic = false;
    bool doubleBuffer = false;
    if (params.forDummyWindow) {
        if (params.useDoubleBuffer)
            ::oru::assertionFailed(
                ORU_ASSERT_TEXT(GDEBUGGER_FORCE_SAME_PIXELFORMAT || params.useDoubleBuffer == false));
        generic = s_forceGeneric || params.genericGL;
    } else {
        // The probe reads GL strings, which needs a current context. That is why a dummy window's
        // context has to exist before the first real window asks for one.
        if (!s_fboAvailable) {
            NativeGLRCHandle glrc = egl::currentContext();
            ORU_ASSERT(glrc);
            s_fboAvailable = glrc ? determineOpenGLCaps() : false;
        }
        if (s_forceGeneric) {
            generic = true;
        } else {
            generic = params.genericGL;
            // Without frame-buffer objects a hardware context always draws double-buffered.
            doubleBuffer = !generic && (params.useDoubleBuffer || !*s_fboAvailable);
        }
    }
    // An empty result tells the caller to retry with a generic window. With s_forceGeneric set and
    // params.genericGL false, generic is true, the two differ and nothing is created; a second
    // call with genericGL true passes.
    if (generic != params.genericGL)
        return {};
    ORU_LOG(debug::LogDebug, "OpenGL Generic = %*") % boolText(generic);
    ORU_LOG(debug::LogDebug, "OpenGL Double Buffer = %*") % boolText(doubleBuffer);

    // The display has one config for every surface, so the pixel format is fixed; reuse then
    // always finds the first context.
    for (auto& entry : _s_glrc_list) {
        // The attempt to make it current doubles as the compatibility test, so on success the
        // context is already current on dc and gains one user.
        if (egl::makeCurrent(dc, entry.first)) {
            ++entry.second;
            return util::SharedPtr<RendererContextGL>(new RendererContextGL(dc, entry.first, generic));
        }
    }

    NativeGLRCHandle shareWith = _s_glrc_list.empty() ? nullptr : _s_glrc_list.front().first;
    NativeGLRCHandle glrc = egl::createContext(shareWith);
    if (!glrc) {
        ORU_ASSERT_MSG(false, "Could not create GL rendering context");
        ORU_LOG(debug::LogCritical, "Could not create GL rendering context");
        return {};
    }
    if (!egl::makeCurrent(dc, glrc)) {
        ORU_ASSERT_MSG(false, "Unable to make current created gl context!");
        ORU_LOG(debug::LogCritical, "Unable to make current created gl context");
        // The context was never listed, so no destructor would delete it; it has to go here.
        egl::deleteContext(glrc);
        return {};
    }
    // Only the first context is examined, before it is listed and can become the sharing partner
    // of others.
    if (_s_glrc_list.empty() && Renderer::isBuggyRendererTestEnabled()) {
        const std::string rendererText =
            generic || s_rendererTextForTest.empty() ? glText(GL_RENDERER) : s_rendererTextForTest;
        if (isDeniedRenderer(rendererText)) {
            s_forceGeneric = true;
            ORU_LOG(debug::LogInfo, "Falling back to sotfware renderer for renderer: '%*' vendor: '%*'") %
                rendererText % glText(GL_VENDOR);
            // The context is unbound first because EGL puts off destroying one that is still
            // current.
            egl::makeCurrent(nullptr, nullptr);
            egl::deleteContext(glrc);
            return {};
        }
    }
    glwSetCurrentContext(glrc);
    // While RendererGL's constructor runs under loadRenderer() no global renderer is set yet, so
    // that constructor calls contextCreated() itself.
    if (util::SharedPtr<Renderer> r = renderer())
        r->contextCreated();
    _s_glrc_list.emplace_back(glrc, 1);
    return util::SharedPtr<RendererContextGL>(new RendererContextGL(dc, glrc, generic));
}

RendererContextGL::RendererContextGL(NativeDCHandle dc, NativeGLRCHandle glrc, bool generic)
    : RendererContext(generic), _dc(dc), _glrc(glrc)
{
}

RendererContextGL::~RendererContextGL()
{
    if (!_glrc || _needsDelayedContextDeletion)
        return;
    auto it = _s_glrc_list.begin();
    while (it != _s_glrc_list.end() && it->first != _glrc)
        ++it;
    if (it == _s_glrc_list.end()) {
        ORU_ASSERT_MSG(it != _s_glrc_list.end(), "Removing unknown OpenGL render context!");
        return;
    }
    if (it->second <= 0)
        ORU_GPU_REPORT(glrc == it->first && it->second > 0);
    // With two users the count goes from 2 to 1 and the context stays; the next destructor takes
    // it to 0, and the entry is erased and the context deleted.
    --it->second;
    ORU_ASSERT_MSG(it->second >= 0, "OpenGL render context ref. count dropped below 0");
    if (it->second > 0)
        return;
    _s_glrc_list.erase(it);
    if (egl::currentContext() == _glrc)
        egl::makeCurrent(nullptr, nullptr);
    egl::deleteContext(_glrc);
}

bool RendererContextGL::makeCurrentWith(NativeDCHandle dc)
{
    // Both handles must match: the same context bound to another window's surface would draw into
    // the wrong window.
    if (egl::currentContext() == _glrc && egl::currentDC() == dc)
        return true;
    // A failed switch is repeated up to ten times at once, without a pause, before the error is
    // logged.
    for (int attempt = 0; attempt < kMakeCurrentAttempts; ++attempt) {
        if (egl::makeCurrent(dc, _glrc)) {
            glwSetCurrentContext(_glrc);
            return true;
        }
    }
    ORU_LOG(debug::LogError, "Could not make the GL context current (EGL error %*)") % egl::lastError();
    return false;
}

void RendererContextGL::makeCurrent()
{
    makeCurrentWith(_dc);
}

void RendererContextGL::makeCurrentOn(NativeDCHandle other)
{
    makeCurrentWith(other);
}

void RendererContextGL::pushCurrent()
{
    // Saves whatever is current, even if it belongs to another wrapper or is nothing at all. Pairs
    // are restored last in, first out.
    _saved.emplace_back(egl::currentDC(), egl::currentContext());
}

void RendererContextGL::popCurrent()
{
    if (_saved.empty()) {
        ORU_ASSERT(false);
        egl::makeCurrent(nullptr, nullptr);
        return;
    }
    const auto saved = _saved.back();
    _saved.pop_back();
    egl::makeCurrent(saved.first, saved.second);
}

bool RendererContextGL::isCurrent()
{
    ORU_ASSERT(_glrc);
    return _glrc == egl::currentContext();
}

NativeGLRCHandle RendererContextGL::getGLRC() const
{
    ORU_ASSERT(_glrc);
    return _glrc;
}

void RendererContextGL::initDelayedContextDeletion()
{
    util::SharedPtr<Renderer> r = renderer();
    // Needs the global renderer with its system information filled in, so loadRenderer() calls
    // this after startup. Without a renderer the flag becomes false.
    _needsDelayedContextDeletion = r && (r->getSystemInfo() & Renderer::NeedsDelayedContextDeletion) != 0;
}

void RendererContextGL::deleteDelayedContexts()
{
    if (!_needsDelayedContextDeletion)
        ORU_ASSERT(_needsDelayedContextDeletion || _s_glrc_list.empty());
    if (_s_glrc_list.empty())
        return;
    egl::makeCurrent(nullptr, nullptr);
    // Counts are ignored: contexts go even if wrappers still exist. Handles held by those wrappers
    // are dead from here on.
    for (const auto& entry : _s_glrc_list)
        egl::deleteContext(entry.first);
    _s_glrc_list.clear();
}

} // namespace oru::gpu
