#pragma once
// The format tables of the global renderer's GL environment, for textures and render targets.

#include "imaging/PixelFormat.h"

#include <GL/glew.h>

namespace oru::gpu {

class RendererGL;

// The global renderer as the OpenGL one; null (after a report) when none is loaded.
RendererGL* glRenderer();
GLenum glInternalFormat(imaging::PixelFormat format);
GLenum glFormat(imaging::PixelFormat format);
GLenum glDataType(imaging::PixelFormat format);
void glFormats(imaging::PixelFormat format, int* internalFormat, int* format_, int* dataType);

} // namespace oru::gpu
