#pragma once
// Writes a computed image back into the host document, tile by tile in line order, one
// advance-state call per tile, converted to the document's depth. Without a filter record it
// writes the temporary image file that the temp-file run reads back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "imaging/Image.h"
#include "imaging/TileLayout.h"
#include "imgio/ImageLoaderInterface.h"
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"
#include "text/FastString.h"

namespace oru::icc {
class ColorCube;
}
namespace oru::imaging {
struct ComputedTileInfo;
class ImageTile;
class RequestHandle;
} // namespace oru::imaging

namespace oru::photoshop {

class PhotoshopImageSaver
{
public:
    // Into the host document. pixelFormat 0: the source's own.
    PhotoshopImageSaver(const imaging::Image::Ptr& image, const imgio::ColorProfilePtr& profile,
                        const PhotoshopFilterRecord::Ptr& record, std::uint32_t pixelFormat = 0);
    // Into a new temporary file that the saver creates in `folder` (exclusively, readable by the
    // user only); tempFilePath names it. targetDepth 0: the image's own depth. Throws
    // ImageIOException when the file cannot be created.
    PhotoshopImageSaver(const imaging::Image::Ptr& image, const imgio::ColorProfilePtr& profile,
                        const text::FastString& folder, std::uint32_t pixelFormat = 0, int targetDepth = 0);
    PhotoshopImageSaver(const PhotoshopImageSaver&) = delete;
    PhotoshopImageSaver& operator=(const PhotoshopImageSaver&) = delete;
    // Waits for a running job to finish.
    ~PhotoshopImageSaver();

    // The job: requests and writes every tile. Throws PhotoshopAdvanceException when the host
    // refused a tile, ImagingException when the request failed, was cancelled or outdated, and
    // ImageIOException when the file cannot be written.
    void run(const util::Function1<void, double>& progress);

    const text::FastString& tempFilePath() const { return _tempPath; }
    int depth() const { return _depth; }
    int destinationDepth() const { return _psDepth; }

private:
    void init(std::uint32_t pixelFormat);
    void onNotification(const imaging::ComputedTileInfo& info);
    void writeTile(const util::SharedPtr<imaging::ImageTile>& tile, int c, int r);
    void writeFile(const void* bytes, std::size_t n);
    void writeInt(std::int32_t v);

    imaging::Image::Ptr _image;
    imgio::ColorProfilePtr _profile;
    math::Vec2i _firstTile;
    bool _done = false;
    bool _pending = true;
    int _advanceError = 0;
    std::atomic<bool> _writing{false}; // a tile is being written
    std::mutex _mutex;
    util::SharedPtr<imaging::RequestHandle> _request;
    std::condition_variable _cond;
    bool _jobStarted = false;
    bool _jobFinished = true;
    imaging::TileLayout _layout;
    PhotoshopFilterRecord::Ptr _record;
    int _fd = -1;
    text::FastString _tempPath;
    bool _fileError = false;
    int _depth = 0;
    int _psDepth = 0;
    std::unique_ptr<icc::ColorCube> _transform;
    // The request's failure or early end.
    int _endStatus = 0;
    std::int32_t _errorCode = 0;
    text::FastString _errorMessage;
};

} // namespace oru::photoshop
