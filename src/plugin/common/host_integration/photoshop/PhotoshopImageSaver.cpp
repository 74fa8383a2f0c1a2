/*
 * Writes a computed image tile by tile, either into the host document through the filter record or
 * into a temporary file, depending on the constructor used. run() requests all tiles and sleeps or
 * helps the workers; onNotification() receives the tiles and the end of the request, and
 * writeTile() clips, converts and sends the rows. Errors met while writing are stored in members,
 * and run() turns them into exceptions once the request has ended. The mutex guards the flags that
 * run(), the notifications and the destructor share, while tile writing itself stays outside it.
 */
#include "plugin/common/host_integration/photoshop/PhotoshopImageSaver.h"
#include "imaging/TileCaching.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/NativeFile.h"
#include "icc/ColorCube.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"
#include "imaging/ImagingException.h"
#include "imaging/PixelFormat.h"
#include "imaging/RawImageStorage.h"
#include "imaging/TileJobOrder.h"
#include "imaging/TileRequestTaskMerger.h"
#include "imgio/ImageIOException.h"
#include "plugin/common/host_integration/photoshop/PhotoshopAdvanceException.h"
#include "thread/JobDispatcher.h"
#include "thread/ThreadPool.h"

namespace oru::photoshop {

using imaging::ComputedTileInfo;
using imaging::ImageSource;
using math::Recti;
using math::Vec2i;

namespace {

// The sample size in bytes sits in five bits of the format number, starting at bit 7: if those
// bits hold 256, the result is 256 >> 7 = 2.
int bytesPerChannelOf(std::uint32_t format)
{
    return int((format >> 7) & 31);
}

// One row of `n` samples converted from the image's depth to the destination's.
void convertRow16(const std::uint16_t* s, void* dst, std::int64_t n, int psDepth, bool host)
{
    // Keeps the high byte, without rounding: 65535 gives 255 and 33023 gives 128.
    if (psDepth == 1) {
        auto* d = static_cast<std::uint8_t*>(dst);
        for (std::int64_t i = 0; i < n; ++i)
            d[i] = std::uint8_t(s[i] >> 8);
    } else if (psDepth == 2) {
        auto* d = static_cast<std::uint16_t*>(dst);
        // The host's 16-bit range ends at 32768, so 65535 must land exactly there. The exact
        // product lies just under 32768, and single precision rounds it up before the cast
        // truncates; in double precision it would end as 32767.
        if (host) {
            for (std::int64_t i = 0; i < n; ++i)
                d[i] = std::uint16_t(float(s[i]) * 0.5000076293945312f);
        } else {
            // The temporary file keeps the full 0 to 65535 range, so the samples are copied as
            // they are.
            std::memcpy(d, s, std::size_t(n) * 2);
        }
    } else {
        // The factor is 1 / 65535, so the full 16-bit value becomes 1.0.
        auto* d = static_cast<float*>(dst);
        for (std::int64_t i = 0; i < n; ++i)
            d[i] = float(s[i]) * 1.5259021893143654e-05f;
    }
}

} // namespace

PhotoshopImageSaver::PhotoshopImageSaver(const imaging::Image::Ptr& image,
                                         const imgio::ColorProfilePtr& profile,
                                         const PhotoshopFilterRecord::Ptr& record, std::uint32_t pixelFormat)
    : _image(image), _profile(profile), _record(record)
{
    // init() has to come first, because the condition below depends on the _depth it sets.
    init(pixelFormat);
    _psDepth = _record->bytesPerChannel();
    // The colour cube is built only for a 16-bit result going into a 32-bit document, and only if
    // both profiles are there. Otherwise _transform stays empty and writeTile just rescales the
    // samples.
    if (_psDepth == 4 && _depth == 2 && _profile) {
        imgio::ColorProfilePtr document = _record->colorProfile();
        if (document)
            _transform = icc::ColorProfile::transformCube(*_profile, *document, {65, 65, 65});
    }
}

PhotoshopImageSaver::PhotoshopImageSaver(const imaging::Image::Ptr& image,
                                         const imgio::ColorProfilePtr& profile,
                                         const text::FastString& folder, std::uint32_t pixelFormat,
                                         int targetDepth)
    : _image(image), _profile(profile)
{
    init(pixelFormat);
    _psDepth = targetDepth ? targetDepth : _depth;
    // The file's name is ours, never one derived from the image: mkstemp creates it exclusively, 0600.
    std::string path = folder.toStdString();
    if (path.empty() || path.back() != '/')
        path += '/';
    path += "tvl2-XXXXXX";
    // mkostemp writes the chosen name over the X characters, so it needs a writable buffer that
    // ends in a zero byte.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
    _fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (_fd < 0)
        throw imgio::ImageIOException("Cannot create the temporary image file in " + folder.toStdString() +
                                      ": " + std::strerror(errno));
    _tempPath = text::FastString(name.data());
    // The file starts with three 32-bit numbers, 12 bytes in all: width, height and bytes per
    // sample of the data that follows. The tile records of writeTile come straight after.
    const Vec2i size = _image->size();
    writeInt(size.x);
    writeInt(size.y);
    writeInt(_psDepth);
    if (_fileError)
        throw imgio::ImageIOException("Cannot write the temporary image file " + _tempPath.toStdString());
}

// Shared by both constructors. A pixelFormat other than 0 overrides the source's format, but only
// for the sample size; the layout and the first tile's index come from the image.
void PhotoshopImageSaver::init(std::uint32_t pixelFormat)
{
    _layout = _image->tileLayout();
    _firstTile = _image->tileOffset();
    _depth = bytesPerChannelOf(pixelFormat ? pixelFormat : std::uint32_t(_image->source()->pixelFormat()));
}

// Holds the saver alive until run() has left it, since the request's callback uses a bare this
// pointer. The temporary file is closed but not deleted here.
PhotoshopImageSaver::~PhotoshopImageSaver()
{
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // A saver whose job never ran has nothing to wait for.
        if (_jobStarted) {
            auto dispatcher = thread::defaultJobDispatcher();
            const bool glThread = dispatcher && dispatcher->isGLThread();
            while (!_jobFinished) {
                // The timed wait lets the loop come round to the GL jobs even when nobody signals.
                _cond.wait_for(lock, std::chrono::milliseconds(100));
                if (glThread && !_jobFinished) {
                    // If this is the GL thread, the job may be waiting for GL work that only runs
                    // here, so that work is done while waiting. The lock is released meanwhile
                    // because the job needs it to report its end.
                    lock.unlock();
                    dispatcher->processGLJobs(20);
                    lock.lock();
                }
            }
        }
    }
    if (_fd >= 0)
        ::close(_fd);
}

// The first failure sticks: later writes are skipped, and the constructor or run() reports it by
// exception.
void PhotoshopImageSaver::writeFile(const void* bytes, std::size_t n)
{
    if (!_fileError && !filesystem::writeAll(_fd, bytes, n))
        _fileError = true;
}

void PhotoshopImageSaver::writeInt(std::int32_t v)
{
    // Sent byte by byte with the lowest first, so the file does not depend on the machine's byte
    // order: 256 becomes 0, 1, 0, 0.
    const std::uint32_t u = std::uint32_t(v);
    const std::uint8_t b[4] = {std::uint8_t(u), std::uint8_t(u >> 8), std::uint8_t(u >> 16),
                               std::uint8_t(u >> 24)};
    writeFile(b, 4);
}

void PhotoshopImageSaver::run(const util::Function1<void, double>& progress)
{
    {
        // The flags are reset before the request exists, so a notice that arrives at once is not
        // overwritten.
        std::lock_guard<std::mutex> lock(_mutex);
        _jobStarted = true;
        _jobFinished = false;
        _done = false;
        _pending = true;
    }
    // Only 16-bit results are converted; other depths go out at their own depth or not at all.
    if (_depth != 2 && _depth != _psDepth) {
        // The Restore guard does not exist yet at this point, so the finished flag is set by hand
        // before throwing.
        std::lock_guard<std::mutex> lock(_mutex);
        _jobFinished = true;
        throw imaging::ImagingException(0, "An image of " + std::to_string(_depth) +
                                               " bytes per sample cannot be written at " +
                                               std::to_string(_psDepth));
    }
    const ImageSource::Ptr source = _image->source();
    imaging::setTileCachingRecursive(source, false);
    // Runs on each way out of run() from here on, exceptions included. Requests are cancelled
    // first, so the finished flag is raised last: once it is set and the lock released, a waiting
    // destructor may go on and the saver may be gone.
    struct Restore
    {
        PhotoshopImageSaver* saver;
        ImageSource::Ptr source;
        ~Restore()
        {
            source->cancelAllTileRequests();
            imaging::setTileCachingRecursive(source, true);
            std::lock_guard<std::mutex> lock(saver->_mutex);
            saver->_jobFinished = true;
            saver->_request.reset();
            saver->_cond.notify_all();
        }
    } restore{this, source};

    // Tiles are requested by the image's own indices, which start at _firstTile; onNotification
    // subtracts that offset again.
    imaging::TileIndexSet tiles;
    for (int r = 0; r < _layout.tileCount.y; ++r)
        for (int c = 0; c < _layout.tileCount.x; ++c)
            tiles.insert(Vec2i(c, r) + _firstTile);
    util::SharedPtr<thread::JobScoreFunction> order(new imaging::LineOrderScoreFunction());
    auto handle = source->requestTilesWithCallback(
        tiles, order, [this](const ComputedTileInfo& info) { onNotification(info); }, progress);
    {
        // Too few workers (the system refused some): the tiles may have no thread but this one.
        const bool shortOfThreads = thread::defaultThreadPoolIsShort();
        std::unique_lock<std::mutex> lock(_mutex);
        _request = handle;
        // Both flags are tested before each wait, so an end that came before the lock was taken is
        // not missed and a wake-up without cause does no harm.
        while (_pending && !_done) {
            if (!shortOfThreads) {
                _cond.wait(lock);
                continue;
            }
            // The request itself while no worker has taken it, else a tile job.
            lock.unlock();
            // The lock must be open here: the work may deliver a notification on this very thread,
            // and onNotification takes the same mutex.
            const bool helped = thread::helpDefaultThreadPool(handle ? handle->pendingWork() : thread::TaskPtr());
            lock.lock();
            if (!helped)
                _cond.wait_for(lock, std::chrono::milliseconds(5));
        }
    }
    // A host refusal is tested before the request's own status, so the host's error code wins if
    // both are set.
    if (_advanceError != 0)
        throw plugin_common::PhotoshopAdvanceException(_advanceError);
    if (_endStatus == ComputedTileInfo::Failed)
        throw imaging::ImagingException(_errorCode, _errorMessage.toStdString(), std::string());
    // A request that ended early left part of the document unwritten: that is no success.
    if (_endStatus == ComputedTileInfo::Cancelled)
        throw imaging::ImagingException(0, "Writing the result was cancelled");
    if (_endStatus == ComputedTileInfo::OutOfDate)
        throw imaging::ImagingException(0, "The result changed while it was written");
    // Covers an end signalled by a notice that is neither a tile nor RequestFinished, which clears
    // _pending without leaving a status.
    if (_pending == false && _endStatus == 0)
        throw imaging::ImagingException(0, "Writing the result ended early");
    if (_fileError)
        throw imgio::ImageIOException("Cannot write the temporary image file " + _tempPath.toStdString());
}

void PhotoshopImageSaver::onNotification(const ComputedTileInfo& info)
{
    if (info.kind == ComputedTileInfo::TileComputed) {
        // Notices can name another source than the one being written; their tiles are ignored.
        if (info.source.get() != _image->source().get())
            return;
        ORU_ASSERT(info.tile && info.tile->valid());
        if (!info.tile)
            return;
        const Vec2i p = info.pos - _firstTile;
        if (p.x < 0 || p.y < 0 || p.x >= _layout.tileCount.x || p.y >= _layout.tileCount.y)
            return;
        // Without the lock: the host's advance waits for the host's thread, which may itself be
        // waiting for the lock (for the job's end). The request's notices come one after another
        // from its own thread, the end last, so the writes need no lock of their own and are
        // seen by run() through the lock the end takes.
        const bool alone = !_writing.exchange(true);
        ORU_ASSERT(alone);
        writeTile(info.tile, p.x, p.y);
        _writing.store(false);
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (info.kind == ComputedTileInfo::RequestFinished) {
        // On success only _done is set. Any other status also clears _pending and is kept for
        // run() to turn into an exception.
        if (info.status != ComputedTileInfo::Success) {
            _pending = false;
            _endStatus = info.status;
            if (info.status == ComputedTileInfo::Failed) {
                _errorCode = info.errorCode;
                _errorMessage = info.errorMessage;
            }
        }
        _done = true;
    } else {
        _pending = false;
    }
    _cond.notify_all();
}

void PhotoshopImageSaver::writeTile(const util::SharedPtr<imaging::ImageTile>& tile, int c, int r)
{
    const Recti full = _layout.tileRect(c, r);
    const Vec2i size = _image->size();
    // Tiles at the edge may reach past the image: in an image 600 wide, a tile from 512 to 768 is
    // cut to 512 to 600.
    const Recti rect = full & Recti(Vec2i(0, 0), size);
    if (rect.empty())
        return;
    const int w = rect.width();
    const int h = rect.height();
    const Vec2i offset = rect.mins - full.mins; // where the clipped rectangle starts in the tile
    // Three samples per pixel go out in both modes; alpha is not written.
    const std::int64_t samples = std::int64_t(w) * 3;

    std::uint8_t* out = nullptr;
    std::int64_t rowStep = 0;
    const bool toHost = bool(_record);
    if (toHost) {
        // The image's origin corresponds to the corner of the filter rectangle, so the tile is
        // shifted there for the host. The rectangle and planes 0 to 2 must be set before
        // advanceState(), and the output buffer is read after it.
        const Vec2i f = _record->filterRect().mins;
        _record->setOutRect(Recti(f + rect.mins, f + rect.maxs));
        _record->setOutPlanes(0, 2);
        const int rc = _record->advanceState();
        if (rc != 0) {
            _advanceError = rc;
            return;
        }
        void* data = nullptr;
        _record->outputBuffer(&data, nullptr, &rowStep, nullptr);
        out = static_cast<std::uint8_t*>(data);
        // Rows are written packed: the host must hand out at least that much per row.
        if (!out || rowStep < samples * _psDepth) {
            ORU_LOG(debug::LogError, "Photoshop: output buffer of row step %* for a tile %* wide") % rowStep %
                w;
            _advanceError = host::kBadParameter;
            return;
        }
    } else {
        // In the file each tile is its clipped rectangle, right and lower edges exclusive,
        // followed by packed rows. A 256 x 256 tile at 2 bytes per sample takes 16 + 393216 bytes.
        writeInt(rect.mins.x);
        writeInt(rect.mins.y);
        writeInt(rect.maxs.x);
        writeInt(rect.maxs.y);
    }
    // Takes one packed row. Towards the host the pointer then moves by the host's row step, which
    // may include padding; the file gets the rows without gaps.
    auto emit = [&](const void* row) {
        if (toHost) {
            std::memcpy(out, row, std::size_t(samples) * std::size_t(_psDepth));
            out += rowStep;
        } else {
            writeFile(row, std::size_t(samples) * std::size_t(_psDepth));
        }
    };
    auto storage = tile->getRawImageStorage();
    if (!storage)
        return;
    if (_depth == 2) {
        auto view = storage->getDataRGB16();
        std::vector<float> floats;
        // Holds one converted row and is reused for all rows of the tile.
        std::vector<std::uint8_t> converted(std::size_t(samples) * std::size_t(std::max(_psDepth, 1)));
        for (int y = 0; y < h; ++y) {
            const std::uint16_t* src = view->line(offset.y + y) + std::int64_t(offset.x) * 3;
            if (_psDepth == 4 && _transform) {
                floats.resize(std::size_t(samples));
                for (std::int64_t i = 0; i < samples; ++i)
                    floats[std::size_t(i)] = float(src[i]) * (1.0f / 65535.0f);
                // The cube works in place on samples scaled to 0 to 1, w pixels of three channels,
                // and the resulting floats are sent without further scaling.
                _transform->applyToLine(floats.data(), floats.data(), w, 3);
                emit(floats.data());
            } else if (_psDepth == 1 || _psDepth == 2 || _psDepth == 4) {
                convertRow16(src, converted.data(), samples, _psDepth, toHost);
                emit(converted.data());
            }
        }
        return;
    }
    // An 8-bit or float image goes out only at its own depth.
    ORU_ASSERT(_depth == _psDepth);
    // run() has already refused such a mix before requesting tiles; past this test, rows can be
    // sent without conversion.
    if (_depth != _psDepth)
        return;
    if (_depth == 1) {
        auto view = storage->getDataRGB8();
        for (int y = 0; y < h; ++y)
            emit(view->line(offset.y + y) + std::int64_t(offset.x) * 3);
    } else if (_depth == 4) {
        auto view = storage->getDataRGB32F();
        for (int y = 0; y < h; ++y)
            emit(view->line(offset.y + y) + std::int64_t(offset.x) * 3);
    }
}

} // namespace oru::photoshop
