#pragma once
// What the readers of a TIFF's strips and tiles (its pieces) share: the image as its first
// directory declares it, the read of one piece whole or refused with words, and libtiff handles of
// their own for the threads that decode pieces side by side.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

#include "imgio/ImageLoaderInterface.h"
#include "imgio/TiffHandle.h"

namespace oru::filesystem {
class RandomAccessFile;
}

namespace oru::imgio::detail {

// The first image of a TIFF file, as its directory declares it.
struct TiffImage
{
    filesystem::RandomAccessFile* stream = nullptr;
    std::unique_ptr<TiffHandle> handle;
    std::uint16_t bits = 0;
    std::uint16_t samples = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t orientation = 0;
    std::uint16_t photometric = 0;
    std::uint16_t planar = 1;
    std::uint16_t extraCount = 0;
    std::uint16_t extraType = 0;
    std::uint16_t compression = 1;
    std::uint16_t sampleFormat = 1;
    // Whether the image data decodes to at most a small multiple of its stored bytes, as a
    // photograph's does.
    bool plausibleRatio = true;

    TIFF* tif() const { return handle->tiff(); }
    bool associatedAlpha() const { return extraCount == 1 && extraType == 1; }
};

// A strip or tile that libtiff could not decode whole: the load fails with it, never passing the
// missing part off as black or as another piece's pixels.
class UndecodableData : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A strip or tile whose data ends before its pixels do: what() names the piece and where it ends.
class TruncatedData : public UndecodableData
{
public:
    using UndecodableData::UndecodableData;
};

// The pixel format of the samples; throws ImageIOException "Unsupported image format" when none fits.
std::uint32_t tiffPixelFormat(unsigned bits, unsigned samples, unsigned sampleFormat);

std::uint32_t rowsPerStrip(TIFF* tif);

// Undoes associated alpha on a row of RGBA pixels of the format; float samples are left as they are.
void unpremultiplyRow(std::uint32_t pf, std::uint8_t* row, std::size_t pixels);

inline void report(const ProgressFunction& progress, double v)
{
    if (progress)
        progress(v);
}

// The part of a piece that the image uses: its columns and rows inside the image.
struct PieceUse
{
    std::uint32_t columns, rows;
};

// Reads strip or tile `index` (of `count`, a "strip" or "tile") through `read`, which returns what
// libtiff gave. Less than `expected` bytes, or a decoder that says it gave less than `use` of the
// piece, throws UndecodableData with libtiff's words, its number of the piece made ours; a JPEG
// stream that ends before the piece's pixels throws TruncatedData.
void readWhole(TIFF* tif, const char* kind, std::uint32_t index, std::uint32_t count, tmsize_t expected,
               PieceUse use, const std::function<tmsize_t()>& read);

// forEachItem over strips or tiles decoded side by side: of the pieces that do not decode, the
// first in the file is the one named (and its refusal thrown as it was), whichever thread met its
// damage first.
void forEachPiece(std::uint64_t items, bool parallel, const std::function<void(std::uint64_t)>& work);

// A decoding thread's tile buffer, grown as needed and never cleared: the decoder writes what is
// used (a piece it does not write whole is refused), so pages of a large tile that fails early are
// never touched.
class TileBuffer
{
public:
    std::uint8_t* reserve(std::size_t bytes);

private:
    std::unique_ptr<std::uint8_t[]> _data;
    std::size_t _size = 0;
};

// libtiff handles of their own for the threads that decode strips or tiles at the same time: one
// handle's codec state must not be shared. A thread that gets none decodes with the image's own
// handle, holding the stream's lock throughout.
class Decoders
{
public:
    explicit Decoders(const TiffImage& image);
    ~Decoders();
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;

    // Whether a handle of its own opens on the file and sees the image: without one, decoding
    // stays on the loader's thread.
    bool available();

    // Runs `read` with a handle and a buffer no other thread uses meanwhile.
    void run(const std::function<void(TIFF*, TileBuffer&)>& read);

    struct Decoder;

private:
    std::unique_ptr<Decoder> open();

    const TiffImage& _image;
    std::mutex _streamMutex;
    std::mutex _freeMutex;
    std::vector<std::unique_ptr<Decoder>> _free;
};

} // namespace oru::imgio::detail
