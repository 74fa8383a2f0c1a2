#pragma once
// A loaded OpenGL renderer for one test: the hidden context on Mesa's software renderer.

#include "gpu/gl2/LoadRenderer.h"
#include "gpu/gl2/RendererGL.h"

#include <gtest/gtest.h>

namespace oru::test {

class LoadedRenderer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(gpu::loadRenderer(gpu::GLContextType())); }
    void TearDown() override
    {
        if (gpu::renderer())
            gpu::unloadRenderer();
    }
    gpu::RendererGL& gl() { return static_cast<gpu::RendererGL&>(*gpu::renderer()); }
};

} // namespace oru::test
