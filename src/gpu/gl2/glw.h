#pragma once
// Every GL state change of the GPU code goes through here: the first caller becomes the GL thread,
// and a per-context copy of the often changed state lets redundant calls be skipped.

#include <GL/glew.h>

namespace oru::gpu {

constexpr int kMaxTexUnits = 16;
enum FboBindType
{
    FBO_Bind_Draw = 0,
    FBO_Bind_Read = 1,
};

bool glwIsGLThread();
void glwCheckGLThread();
void glwSetGLThread();

// After a context was made current: brings back its state copy, or makes a fresh one.
void glwSetCurrentContext(void* glrc);
void glwResetState();
void glwShutdown();
void glwPushAttrib();
void glwPopAttrib();

bool glwActiveTexture(int unit);
bool glwBindTexture(int unit, int target, int texture);
bool glwUnbindTexture(int unit);
void glwUnbindTextures(int first, int count);
bool glwBlendFunc(int src, int dst);
bool glwBlendFuncSeparate(int srcRGB, int dstRGB, int srcAlpha, int dstAlpha);
bool glwLineWidth(float width);
bool glwLineStipple(int factor, unsigned short pattern);
bool glwUseProgram(int program);
bool glwBindFramebuffer(int framebuffer, int bindtype);
bool glwClearColor(float r, float g, float b, float a);
bool glwScissor(int x, int y, int width, int height);
bool glwViewport(int x, int y, int width, int height);
bool glwEnableScissorTest(bool on);

void glwTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                   GLint border, GLenum format, GLenum type, const void* data);
void glwReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* data);

// "GL error: <name> (<code>)"; valid until the next call.
const char* glwErrorString(GLenum code);

// The attribute-stack depth of the current state copy (1 = base only); 0 without a copy.
int glwAttribStackDepth();

} // namespace oru::gpu
