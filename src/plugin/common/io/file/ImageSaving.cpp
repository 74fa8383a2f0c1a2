/*
 * Writes an image as JPEG or TIFF with options read from the registered configuration at the time
 * of each save. The configuration is held weakly behind a mutex, and the option getters fall back
 * to defaults once it is gone. TIFF options are stored as names, looked up as named ids and then
 * translated into the writer's own values. A writer result other than zero becomes an exception.
 */
#include "plugin/common/io/file/ImageSaving.h"

#include "imaging/PixelFormat.h"
#include "imgio/ImageIOException.h"
#include "imgio/JpegSaver.h"
#include "imgio/TiffSaver.h"

#include <algorithm>
#include <mutex>

namespace oru::plugin_common {

using text::FastString;

// Definition order is registration order: it gives the ids.
const util::NamedIdConstant<TiffCompressionSetting> TiffCompressionSetting::NONE("NONE");
const util::NamedIdConstant<TiffCompressionSetting> TiffCompressionSetting::LZW("LZW");
const util::NamedIdConstant<TiffCompressionSetting> TiffCompressionSetting::ZIP("ZIP");

const util::NamedIdConstant<TiffSaveType> TiffSaveType::STRIPE("STRIPE");
const util::NamedIdConstant<TiffSaveType> TiffSaveType::TILE("TILE");

namespace {

const FastString SaveSettings("Save Settings");

// Guards only the weak pointer below, not the contents of the configuration it leads to.
std::mutex& configurationMutex()
{
    static std::mutex mutex;
    return mutex;
}

util::WeakPtr<Configuration>& registeredConfiguration()
{
    static util::WeakPtr<Configuration> configuration;
    return configuration;
}

template <class Type>
const util::NamedId& storedSetting(const FastString& key, const util::NamedId& defaultId)
{
    // A missing key reads as the default's own name. Without a configuration the text stays empty,
    // and the default is handed to the lookup alongside it.
    FastString text;
    if (const util::SharedPtr<Configuration> configuration = ImageSaving::configuration())
        text = configuration->getString(SaveSettings, key, FastString(defaultId.name));
    return util::NamedIdRegistry<Type>::instance().findByName(text.c_str(), defaultId);
}

} // namespace

void ImageSaving::setConfiguration(const util::WeakPtr<Configuration>& configuration)
{
    std::lock_guard<std::mutex> lock(configurationMutex());
    registeredConfiguration() = configuration;
}

util::SharedPtr<Configuration> ImageSaving::configuration()
{
    std::lock_guard<std::mutex> lock(configurationMutex());
    // The shared pointer returned keeps the configuration alive for the caller after the mutex is
    // released, even if its owner lets go meanwhile.
    return registeredConfiguration().lock();
}

int ImageSaving::jpegQuality()
{
    if (const util::SharedPtr<Configuration> configuration = ImageSaving::configuration())
        return configuration->getInt(SaveSettings, FastString("JPG Quality"), DefaultJpegQuality);
    return DefaultJpegQuality;
}

int ImageSaving::tiffCompression()
{
    const util::NamedId& id =
        storedSetting<TiffCompressionSetting>(FastString("Compression"), TiffCompressionSetting::NONE);
    if (id == TiffCompressionSetting::LZW)
        return imgio::TiffSaver::Lzw;
    if (id == TiffCompressionSetting::ZIP)
        return imgio::TiffSaver::Deflate;
    return imgio::TiffSaver::None;
}

bool ImageSaving::tiffSaveTiled()
{
    // The key holds a name, "STRIPE" or "TILE", not a bool. getString accepts only a string value,
    // so a bool stored under this key reads as STRIPE.
    return storedSetting<TiffSaveType>(FastString("TiffSaveTiled"), TiffSaveType::STRIPE) == TiffSaveType::TILE;
}

void ImageSaving::saveImage(const FastString& path, int fileKind, const imaging::Image::Ptr& image,
                            const imgio::ColorProfilePtr& profile, const imgio::MetadataPtr& metadata,
                            std::uint32_t tiffPixelFormat, const util::Function1<void, double>& progress)
{
    int result = 0;
    // Every kind other than Tiff is written as JPEG, with 8-bit RGB whatever tiffPixelFormat says.
    // The quality is clamped while still signed: -5 becomes 0 and 250 becomes 100, whereas
    // converting -5 to unsigned first would give a huge number.
    if (fileKind != Tiff) {
        // An edited file may hold any number; the writer takes 0..100.
        const unsigned quality = unsigned(std::clamp(jpegQuality(), 0, 100));
        std::unique_ptr<imgio::JpegSaver> saver = imgio::JpegSaver::create(image, profile, metadata, quality);
        result = saver->save(path, imaging::PfRGB8, progress);
    } else {
        std::unique_ptr<imgio::TiffSaver> saver =
            imgio::TiffSaver::create(image, profile, metadata, tiffCompression(), tiffSaveTiled() ? 1 : 0);
        result = saver->save(path, tiffPixelFormat, progress);
    }
    // The writers answer an unwritable target with -1; the caller must not take that for success.
    if (result != 0)
        throw imgio::ImageIOException("Could not write '" + path.toStdString() + "'");
}

} // namespace oru::plugin_common
