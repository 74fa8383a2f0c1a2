#pragma once
// GPU filters run through the tile framework in a test: the renderer on Mesa, the shader files of
// the source tree, and the test thread as the GL thread so that tile requests run the GL jobs.

#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageSource.h"
#include "text/FastString.h"
#include "thread/JobDispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace oru::filters::test {

class GPUFilterFixture : public oru::test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        oru::test::LoadedRenderer::SetUp();
        std::string root;
        if (const char* resources = std::getenv("ORU_RESOURCES"))
            root = resources;
        else if (const char* data = std::getenv("ORU_TEST_DATA"))
            root = std::string(data) + "/../../resources";
        else
            GTEST_SKIP() << "neither ORU_RESOURCES nor ORU_TEST_DATA is set";
        gl().setSearchPaths({text::FastString((root + "/shaders").c_str())});
        thread::defaultJobDispatcher()->setGLThread();
        _cpuTile = imaging::ImageSource::cpuTileSize();
        _gpuTile = imaging::ImageSource::gpuTileSize();
    }
    void TearDown() override
    {
        imaging::ImageSource::setCpuTileSize(_cpuTile);
        imaging::ImageSource::setGpuTileSize(_gpuTile);
        if (gpu::renderer()) {
            gl().clearShaderCache();
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Draw);
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Read);
        }
        oru::test::LoadedRenderer::TearDown();
    }

    math::Vec2i _cpuTile, _gpuTile;
};

} // namespace oru::filters::test
