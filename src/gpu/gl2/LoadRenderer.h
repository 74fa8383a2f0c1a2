#pragma once
// Creating and dropping the global renderer: the OpenGL one, constructed on the calling thread,
// which becomes the GL thread.

#include "gpu/Renderer.h"

namespace oru::gpu {

bool loadRenderer(const GLContextType& ctx);
void unloadRenderer();

} // namespace oru::gpu
