/*
 * Answers format questions by passing them from the global renderer to its environment's tables.
 * Without an environment an assertion reports it, and the lookups fall back to 8-bit RGBA values.
 */
#include "gpu/gl2/GLUtil.h"

#include "assert/Assert.h"
#include "gpu/gl2/GLEnvironment.h"
#include "gpu/gl2/RendererGL.h"

namespace oru::gpu {

RendererGL* glRenderer()
{
    // The cast is not checked at run time, so the loaded renderer has to be a RendererGL.
    RendererGL* r = static_cast<RendererGL*>(renderer().get());
    ORU_ASSERT(r);
    return r;
}

namespace {

OpenGLEnvironment* environment()
{
    RendererGL* r = glRenderer();
    OpenGLEnvironment* env = r ? r->getEnvironment() : nullptr;
    ORU_ASSERT(env);
    return env;
}

} // namespace

GLenum glInternalFormat(imaging::PixelFormat format)
{
    OpenGLEnvironment* env = environment();
    return env ? env->internalFormatFor(format) : GL_RGBA8;
}

GLenum glFormat(imaging::PixelFormat format)
{
    OpenGLEnvironment* env = environment();
    return env ? env->formatFor(format) : GL_RGBA;
}

GLenum glDataType(imaging::PixelFormat format)
{
    OpenGLEnvironment* env = environment();
    return env ? env->dataTypeFor(format) : GL_UNSIGNED_BYTE;
}

// Each output may be null and is then skipped, together with its lookup and any fallback message
// that lookup would log.
void glFormats(imaging::PixelFormat format, int* internalFormat, int* format_, int* dataType)
{
    if (internalFormat)
        *internalFormat = static_cast<int>(glInternalFormat(format));
    if (format_)
        *format_ = static_cast<int>(glFormat(format));
    if (dataType)
        *dataType = static_cast<int>(glDataType(format));
}

} // namespace oru::gpu
