/*
 * Writes a picture of the editor window into a folder as a TIFF file under a name made from the
 * current time. screenImageForFile first copies the picture into memory on the GUI thread;
 * saveScreenshotImage can then run on another thread, where it reserves a name, writes the file
 * over it and removes the reservation if writing fails.
 */
#include "plugin/common/scripting/ScreenshotWriter.h"

#include "debug/Log.h"
#include "imaging/ImageData.h"
#include "imgio/ImageIOException.h"
#include "imgio/ImageRowReader.h"
#include "imgio/Metadata.h"
#include "imgio/TiffSaver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace oru::plugin_common::scripting {

using text::FastString;

namespace {

const FastString TiffSuffix(".tiff");

// Creates the file only when no file of that name exists; the saver later replaces it whole.
bool reserve(const FastString& path)
{
    // O_EXCL makes the test and the creation one step, so two writers cannot both obtain the same
    // name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

imaging::Image::Ptr screenImageForFile(const imaging::Image::Ptr& screenImage)
{
    if (!screenImage || screenImage->size().x <= 0 || screenImage->size().y <= 0)
        return {};
    const math::Vec2i size = screenImage->size();
    const auto data = imaging::ImageData<std::uint8_t, 4>::create(size.x, size.y);
    const std::size_t stride = data->stride();
    // The stride is passed along because a row in memory may be longer than its pixels.
    if (!imgio::detail::ImageRowReader::readRegion(*screenImage, math::Recti(math::Vec2i(0, 0), size), imaging::PfRGBA8,
                                                   data->data(), stride))
        return {};
    return imaging::Image::fromImageData(data);
}

FastString screenshotFileName(const FastString& folder)
{
    const FastString base = folder + FastString("/") + FastString::fromInt(static_cast<std::int64_t>(std::time(nullptr)));
    // Two screenshots of one second would otherwise replace each other.
    FastString name = base;
    for (int counter = 2; counter < 1000; ++counter) {
        // Only a name already taken is worth another try. Any other error, such as a missing
        // folder, would meet the next number too, so the name is returned and the save itself
        // reports the failure. If 1700000000.tiff exists, 1700000000_2.tiff is tried next.
        if (reserve(name + TiffSuffix) || errno != EEXIST)
            return name;
        name = base + FastString("_") + FastString::fromInt(counter);
    }
    return name;
}

ScreenshotResult writeScreenshotTiff(const imaging::Image::Ptr& image, const FastString& fileName)
{
    ScreenshotResult result;
    // saveScreenshotImage passes a name without extension, so this adds the same suffix that was
    // reserved.
    result.fileName = imgio::hasTiffExtension(fileName) ? fileName : fileName + TiffSuffix;
    if (!image) {
        ORU_LOG(debug::LogError, "No screen picture to write to '%*'") % result.fileName;
        return result;
    }
    imgio::MetadataPtr metadata(new imgio::Metadata);
    // Stored top row first: programs that ignore the orientation tag show it upright too.
    metadata->set(FastString("tiff:Orientation"), FastString("1"));
    try {
        std::unique_ptr<imgio::TiffSaver> saver =
            imgio::TiffSaver::create(image, imgio::ColorProfilePtr(), metadata, imgio::TiffSaver::Lzw, 0);
        // save returns 0 on success. written stays false when no saver was made, when save fails
        // or when it throws, so the caller has one flag to test.
        result.written =
            saver && saver->save(result.fileName, image->source()->pixelFormat(), util::Function1<void, double>([](double) {})) == 0;
    } catch (const std::exception& error) {
        ORU_LOG(debug::LogError, "Screenshot '%*' could not be written: %*") % result.fileName % error.what();
    }
    return result;
}

FastString saveScreenshotImage(const imaging::Image::Ptr& image, const FastString& folder)
{
    // Checked before a name is made, because screenshotFileName already creates an empty file.
    if (!image) {
        ORU_LOG(debug::LogError, "No screen picture for a screenshot in '%*'") % folder;
        return FastString();
    }
    const ScreenshotResult result = writeScreenshotTiff(image, screenshotFileName(folder));
    if (!result.written) {
        // The reserved name must not stay behind as an empty file.
        ::unlink(result.fileName.c_str());
        return FastString();
    }
    ORU_LOG(debug::LogInfo, "Written Screenshot: %*") % result.fileName;
    return result.fileName;
}

} // namespace oru::plugin_common::scripting
