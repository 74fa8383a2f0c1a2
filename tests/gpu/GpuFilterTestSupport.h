#pragma once
// GPU filters run through the tile framework in a test: memory areas for tiles and textures, the
// shader files of the source tree, texture tiles registered, and the test thread as the GL thread
// so that tile requests run the GL jobs. The GPU tile size is restored afterwards.

#include "gpu/GpuTestSupport.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageStorageManager.h"
#include "text/FastString.h"
#include "thread/JobDispatcher.h"

#include <cstdlib>
#include <string>

namespace oru::test {

class GpuFilterTest : public LoadedRenderer
{
protected:
    // Subclasses that add to SetUp return when IsSkipped() after calling this.
    void SetUp() override
    {
        auto* m = imaging::ImageStorageManager::instance();
        if (!m->hasMemoryArea(1))
            m->registerMemoryArea(1, 1ull << 30);
        if (!m->hasMemoryArea(2))
            m->registerMemoryArea(2, 512ull << 20);
        LoadedRenderer::SetUp();
        const char* resources = std::getenv("ORU_RESOURCES");
        if (!resources)
            GTEST_SKIP() << "ORU_RESOURCES is not set";
        gl().setSearchPaths({text::FastString((std::string(resources) + "/shaders").c_str())});
        gpu::registerTextureImageFormat();
        _dispatcher = thread::defaultJobDispatcher();
        if (!_dispatcher->isGLThread())
            _dispatcher->setGLThread();
        gpu::TextureImageStorage::setJobDispatcher(_dispatcher.get());
        _savedGpuTileSize = imaging::ImageSource::gpuTileSize();
    }
    void TearDown() override
    {
        if (_dispatcher)
            imaging::ImageSource::setGpuTileSize(_savedGpuTileSize);
        gpu::TextureImageStorage::setJobDispatcher(nullptr);
        _dispatcher.reset();
        if (gpu::renderer()) {
            gpu::TextureStorageCollector::collect();
            gl().clearShaderCache();
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Draw);
            gpu::FramebufferObject::unbind(gpu::FBO_Bind_Read);
        }
        LoadedRenderer::TearDown();
    }

    util::SharedPtr<thread::JobDispatcher> _dispatcher;
    math::Vec2i _savedGpuTileSize;
};

} // namespace oru::test
