#pragma once
// The one place where the plug-in writes an image file of its own: JPEG or TIFF, with the quality,
// compression and layout that the save settings keep in the product configuration ("Save
// Settings"), read anew for every file. The configuration comes in through setConfiguration: this
// library sits below the application that owns it.

#include "imaging/Image.h"
#include "imgio/ImageLoaderInterface.h"
#include "plugin/common/io/Configuration.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/NamedIdRegistry.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::plugin_common {

struct TiffCompressionSetting
{
    static const util::NamedIdConstant<TiffCompressionSetting> NONE;
    static const util::NamedIdConstant<TiffCompressionSetting> LZW;
    static const util::NamedIdConstant<TiffCompressionSetting> ZIP;
};

struct TiffSaveType
{
    static const util::NamedIdConstant<TiffSaveType> STRIPE;
    static const util::NamedIdConstant<TiffSaveType> TILE;
};

class ImageSaving
{
public:
    enum FileKind
    {
        Tiff = 0,
        Jpeg = 1,
    };

    static constexpr int DefaultJpegQuality = 80;

    // Non-zero kind writes JPEG (always 8-bit RGB, the pixel format is not used), zero TIFF in the
    // pixel format. Profile and metadata may be empty. The writers' exceptions pass through; a
    // target that cannot be written throws imgio::ImageIOException.
    static void saveImage(const text::FastString& path, int fileKind, const imaging::Image::Ptr& image,
                          const imgio::ColorProfilePtr& profile, const imgio::MetadataPtr& metadata,
                          std::uint32_t tiffPixelFormat, const util::Function1<void, double>& progress);

    // "JPG Quality", or 80 without the key or the configuration.
    static int jpegQuality();
    // 0 none, 1 LZW, 2 Deflate, from the stored "Compression" name.
    static int tiffCompression();
    // The stored "TiffSaveTiled" name is "TILE".
    static bool tiffSaveTiled();

    // The product configuration the settings are read from; nothing registered reads the defaults.
    static void setConfiguration(const util::WeakPtr<Configuration>& configuration);
    static util::SharedPtr<Configuration> configuration();
};

} // namespace oru::plugin_common
