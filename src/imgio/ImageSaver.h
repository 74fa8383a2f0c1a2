#pragma once
// Writes a whole image through a file writer: requests all its tiles at once and hands the writer
// the image's rows, top row first, in the export format, built from each tile row as it completes.
// The full image never exists in one buffer.

#include <cstdint>
#include <memory>

#include "imaging/Image.h"
#include "imgio/ExportData.h"
#include "text/FastString.h"
#include "util/Signal.h"

namespace oru::imgio {

class ImageSaver
{
public:
    enum SaveState { NotStarted = 0, Running = 1, Succeeded = 2, Cancelled = 3, Failed = 4 };

    // The image must not be empty.
    explicit ImageSaver(const imaging::Image::Ptr& image);
    // Waits until no save of this object runs.
    ~ImageSaver();
    ImageSaver(const ImageSaver&) = delete;
    ImageSaver& operator=(const ImageSaver&) = delete;

    // Every progress value of the tile request (0..1), on the threads that deliver the tiles.
    util::Signal<double>& progress();

    // Synchronous. format: RGB8, RGB16, RGB16F, RGB32F, RGBA8, RGBA16, RGBA16F or RGBA32F. url
    // names the file in messages only. Throws ImageIOException on a concurrent call and
    // ImagingException when the tiles could not be computed; rethrows what the writer throws. A
    // cancelled or outdated request returns normally with rows missing: saveState() tells.
    void save(const text::FastString& url, std::uint32_t format, ImageSaverInterface& writer);
    // From any thread: the writer receives no further rows.
    void cancel();
    SaveState saveState() const;
    // The most memory the computed tiles may hold while they wait for the writer (96 MB unless
    // set): past it, the thread that delivers them waits until the writer has taken a row.
    void setHeldTileLimit(std::uint64_t bytes);

    struct State;

private:
    std::shared_ptr<State> _state;
};

} // namespace oru::imgio
