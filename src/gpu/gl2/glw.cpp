/*
 * Forwards GL state changes and records what was last set. A setter checks the thread and the
 * state copy, compares its arguments with the record in g_ctxt, and calls GL and updates the
 * record only on a difference; glwViewport skips the comparison. glwSetCurrentContext must run
 * before the setters, because it selects g_ctxt. glwPushAttrib and glwPopAttrib keep a stack of
 * records in step with GL's attribute stack. A change made by a direct GL call goes unnoticed here
 * until glwResetState.
 */
#include "gpu/gl2/glw.h"

#include "assert/Assert.h"
#include "debug/Log.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <unistd.h>

namespace oru::gpu {

namespace {

// The part of the state that glPushAttrib saves. The -1 values mean "not known", so the first real
// setting differs from them and reaches GL.
struct GlwAttribs
{
    int activeUnit = -1;
    struct Binding
    {
        int target = -1;
        int texture = -1;
    } bindings[kMaxTexUnits];
    bool blendEnabled = false;
    bool blendSeparate = false;
    int blend[4] = {-1, -1, -1, -1};
    float lineWidth = -1.0f;
    int stippleFactor = 0;
    unsigned short stipplePattern = 0;
    int viewport[4] = {0, 0, -1, -1};
    // Kept as left, bottom, right and top edges, not as width and height.
    int scissor[4] = {0, 0, -1, -1};
    bool scissorEnabled = false;
    float clearColor[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

// The record of one GL context. The program and the framebuffers sit outside the stack because
// GL's attribute stack does not save them either.
struct GlwContext
{
    std::deque<std::unique_ptr<GlwAttribs>> stack;
    // Points to the top entry of stack and must be set again after every push and pop.
    GlwAttribs* attribs = nullptr;
    int program = -1;
    int framebuffer[2] = {-1, -1};
};

// Kernel id of the GL thread, or -1 while no thread has claimed the role. Nothing here gives the
// role back, not even glwShutdown.
std::atomic<std::int32_t> g_glThread{-1};
std::map<void*, std::unique_ptr<GlwContext>>* g_context_map = nullptr;
// Borrowed from g_context_map, which owns the record; null until glwSetCurrentContext and again
// after glwShutdown.
GlwContext* g_ctxt = nullptr;
char g_errorText[96];

// Every GL call checks its thread: the id is asked of the kernel once per thread, not per call.
std::int32_t currentThreadId()
{
    thread_local const std::int32_t id = static_cast<std::int32_t>(gettid());
    return id;
}

// The exchange succeeds only while the id is still -1, so of several threads calling at once
// exactly one becomes the GL thread. On failure it writes the stored id into expected: with 500
// stored, thread 501 gets 500 back and the result is false, while thread 500 gets true.
bool claimAndCompare()
{
    const std::int32_t self = currentThreadId();
    std::int32_t expected = -1;
    if (g_glThread.compare_exchange_strong(expected, self))
        return true;
    return expected == self;
}

void checkThread()
{
    if (!claimAndCompare())
        ::oru::assertionFailed(ORU_ASSERT_TEXT(glwIsGLThread()) " \"Invalid render thread!\"");
}

// The head of every operation that needs a state copy.
bool checkContext()
{
    // A wrong thread is reported by this call; the return value tells only whether there is a
    // state copy.
    checkThread();
    if (!g_ctxt) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(g_ctxt) " \"Invalid/null glw context!\"");
        return false;
    }
    return true;
}

// NaN counts as equal to anything, so a NaN line width is dropped without reaching GL.
bool equalOrNaN(float a, float b)
{
    return a == b || std::isnan(a) || std::isnan(b);
}

} // namespace

// Not a pure query: if no thread has the role yet, the caller takes it and gets true.
bool glwIsGLThread()
{
    return claimAndCompare();
}

void glwCheckGLThread()
{
    checkThread();
}

// Can claim a free role or confirm the present owner, but never moves the role to another thread.
void glwSetGLThread()
{
    if (!claimAndCompare())
        ORU_LOG(debug::LogError, "Can't change renderer thread on this platform!");
}

void glwSetCurrentContext(void* glrc)
{
    checkThread();
    if (!g_context_map)
        g_context_map = new std::map<void*, std::unique_ptr<GlwContext>>();
    auto it = g_context_map->find(glrc);
    if (it != g_context_map->end()) {
        g_ctxt = it->second.get();
        return;
    }
    auto ctx = std::make_unique<GlwContext>();
    ctx->stack.push_back(std::make_unique<GlwAttribs>());
    ctx->attribs = ctx->stack.back().get();
    // Taken before the move below; the record keeps its address when the map takes ownership. It
    // must be set before glwResetState, which works on g_ctxt.
    g_ctxt = ctx.get();
    (*g_context_map)[glrc] = std::move(ctx);
    glwResetState();
}

// Forgets the program, the framebuffers and the top stack entry, so that later settings reach GL
// again. Entries below the top keep their values.
void glwResetState()
{
    if (!checkContext())
        return;
    g_ctxt->program = -1;
    g_ctxt->framebuffer[0] = g_ctxt->framebuffer[1] = -1;
    *g_ctxt->attribs = GlwAttribs();
    // A fresh record says the scissor test is off, which is a definite value and not "unknown", so
    // GL is brought to match it.
    glDisable(GL_SCISSOR_TEST);
}

void glwShutdown()
{
    if (!ORU_VERIFY(g_context_map))
        return;
    delete g_context_map;
    g_context_map = nullptr;
    g_ctxt = nullptr;
}

void glwPushAttrib()
{
    if (!checkContext())
        return;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The base entry counts, so 14 nested pushes pass and the fifteenth is reported.
    if (g_ctxt->stack.size() >= 15)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(stack.size() < 15));
    // Starts as a copy, since glPushAttrib leaves the current state unchanged and the record still
    // describes it.
    g_ctxt->stack.push_back(std::make_unique<GlwAttribs>(*g_ctxt->attribs));
    g_ctxt->attribs = g_ctxt->stack.back().get();
}

void glwPopAttrib()
{
    if (!checkContext())
        return;
    glPopAttrib();
    // The base entry stays: it is the context's own state.
    if (g_ctxt->stack.size() <= 1) {
        ::oru::assertionFailed(ORU_ASSERT_TEXT(!stack.empty()));
        return;
    }
    g_ctxt->stack.pop_back();
    g_ctxt->attribs = g_ctxt->stack.back().get();
}

// Returns true when the unit was switched. Without multitexturing only unit 0 is valid, and the
// result is true with no GL call.
bool glwActiveTexture(int unit)
{
    if (!checkContext())
        return false;
    if (glActiveTextureARB) {
        if (!ORU_VERIFY(unit < kMaxTexUnits))
            return false;
        if (unit == g_ctxt->attribs->activeUnit)
            return false;
        glActiveTextureARB(GL_TEXTURE0 + unit);
        g_ctxt->attribs->activeUnit = unit;
        return true;
    }
    ORU_ASSERT(unit == 0);
    return true;
}

// Binding texture 0 is recorded as texture 0 and leaves the target enabled on unit 0;
// glwUnbindTexture is the call that disables it.
bool glwBindTexture(int unit, int target, int texture)
{
    if (!checkContext())
        return false;
    if (!ORU_VERIFY(unit < kMaxTexUnits) || unit < 0)
        return false;
    GlwAttribs::Binding& b = g_ctxt->attribs->bindings[unit];
    if (b.target == target && b.texture == texture)
        return false;
    glwActiveTexture(unit);
    // A unit keeps one target at a time. Going from 2D texture 7 to 3D texture 9 on unit 0 first
    // binds 0 to the 2D target and disables it, then binds 9 and enables the 3D target. The enable
    // switch is touched only for unit 0.
    if (b.target != target && b.target != -1) {
        glBindTexture(b.target, 0);
        if (unit == 0)
            glDisable(b.target);
    }
    glBindTexture(target, texture);
    if (unit == 0)
        glEnable(target);
    b.target = target;
    b.texture = texture;
    return true;
}

bool glwUnbindTexture(int unit)
{
    if (!checkContext())
        return false;
    if (!ORU_VERIFY(unit < kMaxTexUnits) || unit < 0)
        return false;
    GlwAttribs::Binding& b = g_ctxt->attribs->bindings[unit];
    // With -1 nothing is on record for the unit, so no GL call is made. A recorded texture 0 still
    // goes on, which disables its target on unit 0.
    if (b.texture == -1)
        return false;
    glwActiveTexture(unit);
    if (b.target != -1) {
        glBindTexture(b.target, 0);
        if (unit == 0)
            glDisable(b.target);
    }
    b.target = -1;
    b.texture = -1;
    return true;
}

void glwUnbindTextures(int first, int count)
{
    if (!checkContext())
        return;
    if (glActiveTextureARB) {
        for (int unit = first; unit < first + count; ++unit)
            glwUnbindTexture(unit);
    } else if (first == 0) {
        glwUnbindTexture(0);
    }
}

bool glwBlendFunc(int src, int dst)
{
    if (!checkContext())
        return false;
    // Stored as four factors, the form glwBlendFuncSeparate uses, so each function recognises what
    // the other has set.
    int* f = g_ctxt->attribs->blend;
    if (f[0] == src && f[1] == dst && f[2] == src && f[3] == dst)
        return false;
    f[0] = src;
    f[1] = dst;
    f[2] = src;
    f[3] = dst;
    // One and zero simply replace the destination, which is the same as no blending, so blending
    // is switched off instead.
    if (src == GL_ONE && dst == GL_ZERO) {
        glDisable(GL_BLEND);
        g_ctxt->attribs->blendEnabled = false;
    } else {
        glBlendFunc(src, dst);
        glEnable(GL_BLEND);
        g_ctxt->attribs->blendEnabled = true;
        g_ctxt->attribs->blendSeparate = false;
    }
    return true;
}

bool glwBlendFuncSeparate(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha)
{
    if (!checkContext())
        return false;
    int* f = g_ctxt->attribs->blend;
    if (f[0] == srcRGB && f[1] == dstRGB && f[2] == srcAlpha && f[3] == dstAlpha)
        return false;
    f[0] = srcRGB;
    f[1] = dstRGB;
    f[2] = srcAlpha;
    f[3] = dstAlpha;
    if (srcRGB == GL_ONE && dstRGB == GL_ZERO && srcAlpha == srcRGB && dstAlpha == GL_ZERO) {
        glDisable(GL_BLEND);
        g_ctxt->attribs->blendEnabled = false;
        return true;
    }
    if (GLEW_EXT_blend_func_separate && glBlendFuncSeparateEXT) {
        glBlendFuncSeparateEXT(srcRGB, dstRGB, srcAlpha, dstAlpha);
        g_ctxt->attribs->blendSeparate = true;
    } else {
        // Without the extension, alpha is blended with the RGB factors. The record keeps the four
        // requested values, so repeating the request is still skipped.
        glBlendFunc(srcRGB, dstRGB);
        g_ctxt->attribs->blendSeparate = false;
    }
    glEnable(GL_BLEND);
    g_ctxt->attribs->blendEnabled = true;
    return true;
}

bool glwLineWidth(float width)
{
    if (!checkContext())
        return false;
    if (equalOrNaN(width, g_ctxt->attribs->lineWidth))
        return false;
    glLineWidth(width);
    g_ctxt->attribs->lineWidth = width;
    return true;
}

// A factor or pattern of 0 turns stippling off. A fresh record holds 0 and 0, so a first call with
// those values does nothing.
bool glwLineStipple(int factor, unsigned short pattern)
{
    if (!checkContext())
        return false;
    GlwAttribs& a = *g_ctxt->attribs;
    if (a.stippleFactor == factor && a.stipplePattern == pattern)
        return false;
    a.stippleFactor = factor;
    a.stipplePattern = pattern;
    if (factor != 0 && pattern != 0) {
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(factor, pattern);
    } else {
        glDisable(GL_LINE_STIPPLE);
    }
    return true;
}

bool glwUseProgram(int program)
{
    if (!checkContext())
        return false;
    // Without shader objects only program 0, meaning none, is acceptable, and nothing is ever
    // bound.
    if (!glUseProgramObjectARB) {
        if (program != 0)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(prg == 0));
        return false;
    }
    if (program == g_ctxt->program)
        return false;
    glUseProgramObjectARB(static_cast<GLhandleARB>(program));
    g_ctxt->program = program;
    return true;
}

bool glwBindFramebuffer(int framebuffer, int bindtype)
{
    if (!checkContext())
        return false;
    // bindtype is also the index into the framebuffer record, so it must be checked before the
    // lookup.
    if (!ORU_VERIFY(bindtype == FBO_Bind_Draw || bindtype == FBO_Bind_Read))
        return false;
    if (framebuffer == g_ctxt->framebuffer[bindtype])
        return false;
    glBindFramebufferEXT(bindtype == FBO_Bind_Draw ? GL_FRAMEBUFFER_EXT : GL_READ_FRAMEBUFFER_EXT,
                         framebuffer);
    g_ctxt->framebuffer[bindtype] = framebuffer;
    return true;
}

bool glwClearColor(float r, float g, float b, float a)
{
    if (!checkContext())
        return false;
    float* c = g_ctxt->attribs->clearColor;
    if (equalOrNaN(r, c[0]) && equalOrNaN(g, c[1]) && equalOrNaN(b, c[2]) && equalOrNaN(a, c[3]))
        return false;
    glClearColor(r, g, b, a);
    c[0] = r;
    c[1] = g;
    c[2] = b;
    c[3] = a;
    return true;
}

bool glwScissor(int x, int y, int width, int height)
{
    if (!checkContext())
        return false;
    // Compared as edges: x 10, y 20, width 100 and height 50 are stored as 10, 20, 110, 70.
    int* s = g_ctxt->attribs->scissor;
    if (s[0] == x && s[1] == y && s[2] == x + width && s[3] == y + height)
        return false;
    glScissor(x, y, width, height);
    s[0] = x;
    s[1] = y;
    s[2] = x + width;
    s[3] = y + height;
    return true;
}

// Calls GL even for an unchanged rectangle, and so returns true whenever there is a state copy.
bool glwViewport(int x, int y, int width, int height)
{
    if (!checkContext())
        return false;
    glViewport(x, y, width, height);
    int* v = g_ctxt->attribs->viewport;
    v[0] = x;
    v[1] = y;
    v[2] = x + width;
    v[3] = y + height;
    return true;
}

bool glwEnableScissorTest(bool on)
{
    if (!checkContext())
        return false;
    if (g_ctxt->attribs->scissorEnabled == on)
        return false;
    if (on)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    g_ctxt->attribs->scissorEnabled = on;
    return true;
}

// Needs only the right thread, not a state copy, because nothing is recorded.
void glwTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* data)
{
    checkThread();
    glTexImage2D(target, level, internalFormat, width, height, border, format, type, data);
}

void glwReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data)
{
    checkThread();
    glReadPixels(x, y, width, height, format, type, data);
}

// The code is printed in decimal, so GL_INVALID_ENUM gives "GL error: Invalid enum (1280)".
const char* glwErrorString(GLenum code)
{
    const char* name = nullptr;
    switch (code) {
    case GL_INVALID_ENUM:
        name = "Invalid enum";
        break;
    case GL_INVALID_VALUE:
        name = "Invalid value";
        break;
    case GL_INVALID_OPERATION:
        name = "Invalid operation";
        break;
    case GL_OUT_OF_MEMORY:
        name = "Out of memory";
        break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        name = "Invalid framebuffer operation";
        break;
    default:
        break;
    }
    if (name)
        std::snprintf(g_errorText, sizeof(g_errorText), "GL error: %s (%d)", name, static_cast<int>(code));
    else
        std::snprintf(g_errorText, sizeof(g_errorText), "GL error: UNKNOWN (%d)", static_cast<int>(code));
    return g_errorText;
}

int glwAttribStackDepth()
{
    return g_ctxt ? static_cast<int>(g_ctxt->stack.size()) : 0;
}

} // namespace oru::gpu
