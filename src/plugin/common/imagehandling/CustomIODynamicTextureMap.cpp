/*
 * Connects the texture map's loading, saving and colour hooks to the image loaders, the JPEG
 * writer and two program-wide objects, the configuration and the working colour space manager.
 * Both objects are looked up through weak pointers at each use, so a missing one leads to a
 * default value or to the unchanged image. Failed loads and writes go to the log: loadImage() then
 * returns whatever it has so far, and saveImage() gives its caller no sign.
 */
#include "plugin/common/imagehandling/CustomIODynamicTextureMap.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "imaging/PixelFormat.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/filtering/WorkingColorSpaceManager.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr float DefaultWorkingGamma = 1.8f;
constexpr int DefaultJpegQuality = 80;

// The comparison ignores case and includes the dot, so .jpg and .Jpeg both pass.
bool hasJpegExtension(const FastString& path)
{
    const FastString ext = filesystem::extension(path).toUpper();
    return ext == ".JPG" || ext == ".JPEG";
}

unsigned jpegQuality()
{
    int quality = DefaultJpegQuality;
    if (util::SharedPtr<GlobalConfiguration> config = GlobalConfiguration::Instance().lock())
        quality = config->getInt(FastString("Save Settings"), FastString("JPG Quality"), DefaultJpegQuality);
    // Clamped before the cast, because a negative setting would wrap to a huge unsigned number: -5
    // becomes 0 and 250 becomes 100.
    return static_cast<unsigned>(std::clamp(quality, 0, 100));
}

} // namespace

CustomIODynamicTextureMap::CustomIODynamicTextureMap(const FastString& cacheFolder) : DynamicTextureMap(cacheFolder) {}

CustomIODynamicTextureMap::~CustomIODynamicTextureMap() = default;

util::SharedPtr<filtermodule::DynamicTextureMap> createCustomIODynamicTextureMap(const FastString& cacheFolder)
{
    // The constructor is private and open to this friend only, so the object is created with a
    // plain new and owned by the shared pointer at once.
    return util::SharedPtr<filtermodule::DynamicTextureMap>(new CustomIODynamicTextureMap(cacheFolder));
}

filtermodule::DynamicTextureMap::LoadedImage CustomIODynamicTextureMap::loadImage(const ProgressFunction& progress,
                                                                                 const FastString& path)
{
    LoadedImage result;
    try {
        // Declared before the loader that is made from it, so the file is destroyed after the
        // loader.
        filesystem::RandomAccessFileStd file(path, filesystem::RandomAccessFileStd::ReadOnly);
        util::SharedPtr<imgio::ImageLoaderInterface> loader = imgio::createImageLoader(file);
        if (!loader) {
            ORU_LOG(debug::LogError, "Failed to load image %*. Unsupported file format.") % path;
            return result;
        }
        result.source = loader->load(progress);
        // If this call throws, source is already set and is returned without a profile.
        result.profile = loader->colorProfile();
    } catch (const Exception& e) {
        ORU_LOG(debug::LogError, "Failed to load image %*. Error: %*") % path % e.what();
    }
    return result;
}

void CustomIODynamicTextureMap::saveImage(const FastString& path, const imaging::Image::Ptr& image)
{
    const FastString fileName = path;
    if (!hasJpegExtension(fileName))
        assertionFailed(ORU_ASSERT_TEXT(imgio::IsJpeg(fileName)));
    std::unique_ptr<imgio::JpegSaver> saver =
        imgio::JpegSaver::create(image, imgio::ColorProfilePtr(), imgio::MetadataPtr(), jpegQuality());
    // Zero means success; any other value is only logged.
    if (saver->save(path, imaging::PfRGB8, util::Function1<void, double>()) != 0)
        ORU_LOG(debug::LogError, "Could not write %*") % path;
}

imaging::Image::Ptr CustomIODynamicTextureMap::convertToWorkingSpace(const imaging::Image::Ptr& image,
                                                                    const icc::ColorProfile::Ptr& profile)
{
    // The locked pointer keeps the manager alive until the conversion has returned.
    util::SharedPtr<WorkingColorSpaceManager> manager = WorkingColorSpaceManager::instance().lock();
    if (!ORU_VERIFY(manager))
        return image;
    return manager->convertFromInputToWorkingColorSpace(image, profile, false);
}

float CustomIODynamicTextureMap::workingGamma()
{
    util::SharedPtr<WorkingColorSpaceManager> manager = WorkingColorSpaceManager::instance().lock();
    return manager ? manager->gamma() : DefaultWorkingGamma;
}

} // namespace oru::plugin_common
