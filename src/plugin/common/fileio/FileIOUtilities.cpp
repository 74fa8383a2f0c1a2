#include "plugin/common/fileio/FileIOUtilities.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "i18n/Translate.h"
#include "imaging/ImageSource.h"
#include "imgio/ImageLoaderFactory.h"
#include "imgio/ImageLoaderInterface.h"
#include "imgio/JpegSaver.h"
#include "imgio/Metadata.h"
#include "imgio/PngSaver.h"
#include "imgio/TiffSaver.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/io/ExceptionWithUIString.h"
#include "plugin/common/io/SupportedFileType.h"

#include <algorithm>

#include <sys/stat.h>

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr std::int32_t MinimumImageSide = 64;

[[noreturn]] void throwForUser(const char* text)
{
    throw ExceptionWithUIString(i18n::translate(FastString(text)).toStdString());
}

// A photograph of a kind the editor does not take: the refusal says what it is.
class PhotographNotTaken : public CloneableException<PhotographNotTaken>
{
public:
    using CloneableException<PhotographNotTaken>::CloneableException;
};

[[noreturn]] void throwNotTaken(const std::string& why)
{
    throw ExceptionWithUIString(i18n::translate(FastString("Unsupported Image format")).toStdString() + ": " +
                                why);
}

util::SharedPtr<GlobalConfiguration> configuration()
{
    return GlobalConfiguration::Instance().lock();
}

FastString saveSetting(const char* key, const char* defaultValue)
{
    if (auto config = configuration())
        return config->getString(FastString("Save Settings"), FastString(key), FastString(defaultValue));
    return FastString(defaultValue);
}

enum class SavedFormat
{
    Jpeg,
    Tiff,
    Png,
    Unknown,
};

// The format the name's extension names; a name without one gets JPEG, the dialog's first choice.
SavedFormat formatOfName(const FastString& fileName)
{
    const FastString extension = filesystem::extension(fileName).toUpper();
    if (extension.empty() || extension == FastString(".JPG") || extension == FastString(".JPEG") ||
        extension == FastString(".JPE"))
        return SavedFormat::Jpeg;
    if (extension == FastString(".TIF") || extension == FastString(".TIFF"))
        return SavedFormat::Tiff;
    if (extension == FastString(".PNG"))
        return SavedFormat::Png;
    return SavedFormat::Unknown;
}

// Writes the image with the user's save settings: JPEG in 8-bit RGB, TIFF in the given format, PNG
// in 8 or 16 bits with alpha when the format has it. The savers replace the target only by a
// complete file.
void writeWithSaveSettings(const FastString& target, SavedFormat kind, const imaging::Image::Ptr& image,
                           const icc::ColorProfile::Ptr& profile,
                           const util::SharedPtr<imgio::Metadata>& metadata, imaging::PixelFormat pixelFormat,
                           const FileIOUtilities::Progress& progress)
{
    // The savers take a mutable profile pointer but only read it.
    const imgio::ColorProfilePtr writerProfile = util::constPointerCast<icc::ColorProfile>(profile);
    int result = 0;
    if (kind == SavedFormat::Jpeg) {
        int quality = 80;
        if (auto config = configuration())
            quality = config->getInt(FastString("Save Settings"), FastString("JPG Quality"), 80);
        auto saver = imgio::JpegSaver::create(image, writerProfile, metadata,
                                              static_cast<unsigned>(std::clamp(quality, 0, 100)));
        result = saver->save(target, imaging::PfRGB8, progress);
    } else if (kind == SavedFormat::Png) {
        const bool sixteenBit = imaging::RAW_PF_EXTRACT_BITS_PER_CHANNEL(pixelFormat) > 8;
        const bool alpha = imaging::RAW_PF_EXTRACT_NUM_CHANNELS(pixelFormat) == 4;
        const std::uint32_t format = alpha ? (sixteenBit ? imaging::PfRGBA16 : imaging::PfRGBA8)
                                           : (sixteenBit ? imaging::PfRGB16 : imaging::PfRGB8);
        result = imgio::PngSaver::create(image, writerProfile, metadata)->save(target, format, progress);
    } else {
        const FastString compression = saveSetting("Compression", "NONE");
        const int compressionCode = compression == FastString("LZW")   ? imgio::TiffSaver::Lzw
                                    : compression == FastString("ZIP") ? imgio::TiffSaver::Deflate
                                                                       : imgio::TiffSaver::None;
        const int tiled = saveSetting("TiffSaveTiled", "STRIPE") == FastString("TILE") ? 1 : 0;
        auto saver = imgio::TiffSaver::create(image, writerProfile, metadata, compressionCode, tiled);
        result = saver->save(target, pixelFormat, progress);
    }
    if (result != 0) {
        ORU_LOG(debug::LogError, "Could not write image file '%*'") % target;
        throwForUser("Could not save the image. Please check that the folder exists and is writable.");
    }
}

} // namespace

FileIOUtilities::FileIOUtilities(const util::SharedPtr<SupportedFileType>& supportedFileType)
    : _supportedFileType(supportedFileType)
{
}

FileIOUtilities::~FileIOUtilities() = default;

FileIOUtilities::Ptr FileIOUtilities::create(const util::SharedPtr<SupportedFileType>& supportedFileType,
                                             const FastString& creatorTool)
{
    Ptr io(new FileIOUtilities(supportedFileType));
    io->_creatorTool = creatorTool;
    setInstance(io);
    return io;
}

void FileIOUtilities::setInstance(const Ptr& newInstance)
{
    ORU_ASSERT(newInstance);
    if (!newInstance)
        return;
    ORU_ASSERT(!slot().lock());
    slot() = newInstance;
}

util::SharedPtr<filesystem::RandomAccessFile> FileIOUtilities::openFile(const FastString& fileName)
{
    return util::SharedPtr<filesystem::RandomAccessFile>(
        new filesystem::RandomAccessFileStd(fileName, filesystem::RandomAccessFileStd::ReadOnly));
}

util::SharedPtr<imgio::ImageLoaderInterface>
FileIOUtilities::createLoader(const util::SharedPtr<filesystem::RandomAccessFile>& file)
{
    util::SharedPtr<imgio::ImageLoaderInterface> loader;
    std::string why;
    if (file)
        loader = imgio::createImageLoader(*file, &why);
    if (!loader && imgio::refusesKind(why))
        throw PhotographNotTaken(why);
    if (!loader)
        throw Exception("Unsupported file format" + (why.empty() ? std::string() : ": " + why));
    return loader;
}

bool FileIOUtilities::isSupportedPhotometric(const FastString& value) const
{
    if (!ORU_VERIFY(_supportedFileType))
        return false;
    return isSupportedPhotometricInterpretation(*_supportedFileType, value);
}

void FileIOUtilities::removeConfiguredMetadata(const util::SharedPtr<imgio::Metadata>& metadata)
{
    if (!metadata)
        return;
    const Configuration::StringList defaults{FastString("xmpMM:History")};
    Configuration::StringList keys = defaults;
    if (auto config = configuration())
        keys = config->getStringArray(FastString("Metadata"), FastString("Delete"), defaults);
    for (const FastString& key : keys)
        metadata->remove(key);
}

icc::ColorProfile::Ptr FileIOUtilities::profileFromMetadata(const util::SharedPtr<imgio::Metadata>& metadata)
{
    if (!metadata)
        return {};
    FastString index;
    if (metadata->get(FastString("exif:InteroperabilityIndex"), index)) {
        ORU_LOG(debug::LogDebug, "exif:InteroperabilityIndex: %*") % index;
        if (index == FastString("R03"))
            return icc::ColorProfile::fromStandard(icc::ADOBE_RGB_1998);
        if (index == FastString("R98") || index == FastString("THM"))
            return icc::ColorProfile::fromStandard(icc::SRGB);
        return {};
    }
    FastString ignored;
    if (metadata->get(FastString("photoshop:ICCProfile"), ignored))
        ORU_LOG(debug::LogError, "Photoshop xmp has ICCProfile info but embedded profile was removed");
    return {};
}

ImageFileAbstraction::Ptr FileIOUtilities::load(const FastString& fileName, const Progress& progress)
{
    auto report = [&progress](double value) {
        if (progress)
            progress(value);
    };
    report(0.0);
    util::SharedPtr<filesystem::RandomAccessFile> file;
    util::SharedPtr<imgio::ImageLoaderInterface> loader;
    try {
        file = openFile(fileName);
        loader = createLoader(file);
    } catch (const PhotographNotTaken& e) {
        ORU_LOG(debug::LogError, "Unsupported Image format %*") % e.what();
        throwNotTaken(e.what());
    } catch (const Exception& e) {
        ORU_LOG(debug::LogError, "tried to load %* but failed") % e.what();
        throwForUser("Unsupported Image format");
    }
    // The editor converts RGB photographs, as the host program does: a greyscale JPEG would fail
    // deep in the conversion.
    if (const std::string what = imgio::untakenKindOf(*loader); !what.empty()) {
        ORU_LOG(debug::LogError, "Unsupported Image format %*") % what;
        throwNotTaken(imgio::photographNotTaken(what));
    }
    report(0.05);

    util::SharedPtr<imgio::Metadata> metadata = loader->metadata();
    removeConfiguredMetadata(metadata);
    // A host plug-in gets its image from the host, which has converted it already.

    icc::ColorProfile::Ptr profile = loader->colorProfile();
    if (profile) {
        ORU_LOG(debug::LogDebug, "Color profile description: %*") % profile->description();
    } else {
        ORU_LOG(debug::LogInfo, "Could not get embedded color profile from image, therefore trying to retrieve it "
                                "from the metadata info.");
        profile = profileFromMetadata(metadata);
        // Common and harmless: the image handler takes such an image as sRGB.
        if (!profile)
            ORU_LOG(debug::LogInfo, "No color profile found: sRGB assumed");
    }
    report(0.1);

    const imaging::ImageSource::Ptr source = loader->load(util::Function1<void, double>([&report](double v) {
        report(0.1 + 0.85 * std::clamp(v, 0.0, 1.0));
    }));
    if (!source) {
        ORU_LOG(debug::LogError, "Tried to load '%*' but failed") % fileName;
        // The loader's words name what is wrong with the file (a damaged tile, say), when it can.
        const std::string why = imgio::loadFailureOf(*loader);
        if (!why.empty())
            throw ExceptionWithUIString(i18n::translate(FastString("Failed to load image")).toStdString() + ": " +
                                        why);
        throwForUser("Failed to load image");
    }
    if (source->size().x < MinimumImageSide || source->size().y < MinimumImageSide) {
        ORU_LOG(debug::LogError, "Tried to load '%*' but failed. Image too small.") % fileName;
        throwForUser("Image size is too small. Please use images with more than 64x64 pixels.");
    }
    report(0.95);
    ImageFileAbstraction::Ptr record(new ImageFileAbstraction);
    record->fileName = fileName;
    record->image = imaging::Image::create(source);
    record->metadata = metadata;
    record->colorProfile = profile;
    loader.reset();
    file.reset();
    report(1.0);
    return record;
}

void FileIOUtilities::save(const ImageFileAbstraction::Ptr& record, const Progress& progress,
                           imaging::PixelFormat pixelFormat)
{
    // An editor without its photograph's results yet hands over nothing: no file is no save.
    if (!record)
        throwForUser("There is no image to save yet.");
    const FastString& fileName = record->fileName;
    if (!ORU_VERIFY(record->image) || fileName.empty())
        throwForUser("Could not save the image. Please check that the folder exists and is writable.");
    // Bytes of one format under the name of another would not open as what the name promises.
    const SavedFormat kind = formatOfName(fileName);
    if (kind == SavedFormat::Unknown) {
        ORU_LOG(debug::LogError, "No writer for the extension of '%*'") % fileName;
        throwForUser(
            "The image cannot be saved in this format. Please choose a name ending in .jpg, .tif or .png.");
    }

    bool writeCreatorTool = true;
    if (auto config = configuration())
        writeCreatorTool = config->getBool(FastString("INTERN"), FastString("WriteCreatorTool"), true);
    // Without metadata there is nothing to stamp into.
    if (writeCreatorTool && record->metadata && !_creatorTool.empty())
        record->metadata->set(FastString("xmp:CreatorTool"), _creatorTool);

    // The saver writes a twin beside the file and renames it over the file once it is whole, the
    // same twin every program of ours makes: the old file stays until then, and a twin that a killed
    // save left behind is removed by the next save into the folder.
    ORU_LOG(debug::LogTrace, "Will save image file with name '%1'") % fileName;
    struct stat st
    {
    };
    if (::stat(fileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        ORU_LOG(debug::LogError, "A folder has the name '%*'") % fileName;
        throwForUser("Could not save the image. Please check that the folder exists and is writable.");
    }
    const imaging::PixelFormat format =
        pixelFormat != imaging::PfInvalid ? pixelFormat : record->image->source()->pixelFormat();
    writeWithSaveSettings(fileName, kind, record->image, record->colorProfile, record->metadata, format,
                          progress);
}

} // namespace oru::plugin_common
