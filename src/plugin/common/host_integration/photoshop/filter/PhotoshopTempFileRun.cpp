// The filter interface's temp-file run: a result computed elsewhere, read back from the temporary
// image file the result writer makes, goes into the host document tile by tile.

#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"

namespace oru::photoshop {

namespace {

// No tile of ours comes near this; a record that claims more is damaged.
constexpr std::uint64_t kMaxTileBytes = std::uint64_t(1) << 31;

// The temporary image file is only ever one that the result writer made: a regular file of this
// user's, readable by the user alone (mkstemp's 0600), in a folder that is this user's and private
// (0700). A setting may name any path; a FIFO, a device, a link or someone else's file is refused
// before a byte is read, and no read goes past the size the file had when it was opened.
class TempFile
{
public:
    explicit TempFile(const text::FastString& path)
        : _fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY))
    {
        if (_fd < 0)
            throw Exception("TmpFile");
        struct stat st
        {
        };
        const uid_t me = ::geteuid();
        if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me || (st.st_mode & 077) != 0 ||
            st.st_nlink != 1) {
            ::close(_fd);
            ORU_LOG(debug::LogError, "Photoshop: %* is no temporary image file of ours") % path;
            throw Exception("TmpFile");
        }
        std::string folder = path.toStdString();
        const std::size_t slash = folder.find_last_of('/');
        folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
        struct stat dir
        {
        };
        if (::lstat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || dir.st_uid != me ||
            (dir.st_mode & 077) != 0) {
            ::close(_fd);
            ORU_LOG(debug::LogError, "Photoshop: the temporary image file %* is not in a private folder") % path;
            throw Exception("TmpFile");
        }
        _left = std::uint64_t(st.st_size);
    }
    ~TempFile() { ::close(_fd); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    std::uint64_t left() const { return _left; }
    bool skip(std::uint64_t n)
    {
        if (n > _left || ::lseek(_fd, off_t(n), SEEK_CUR) < 0)
            return false;
        _left -= n;
        return true;
    }
    bool rewind(std::uint64_t size)
    {
        _left = size;
        return ::lseek(_fd, 0, SEEK_SET) == 0;
    }

    // Exactly n bytes, or false.
    bool read(void* dst, std::size_t n)
    {
        if (n > _left)
            return false;
        auto* p = static_cast<std::uint8_t*>(dst);
        while (n > 0) {
            const ssize_t got = ::read(_fd, p, n);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            p += got;
            n -= std::size_t(got);
            _left -= std::uint64_t(got);
        }
        return true;
    }
    bool readInt(std::int32_t& v)
    {
        std::uint8_t b[4];
        if (!read(b, 4))
            return false;
        v = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                         std::uint32_t(b[3]) << 24);
        return true;
    }

private:
    int _fd;
    std::uint64_t _left = 0;
};

bool supportedPair(int c, int b)
{
    return (c == 2 && (b == 1 || b == 2 || b == 4)) || (c == b && (c == 1 || c == 4));
}

void copyRow(const std::uint8_t* src, std::uint8_t* dst, std::int64_t samples, int c, int b)
{
    if (c == 2) {
        const auto* s = reinterpret_cast<const std::uint16_t*>(src);
        if (b == 1) {
            for (std::int64_t i = 0; i < samples; ++i)
                dst[i] = std::uint8_t(s[i] >> 8);
        } else if (b == 2) {
            auto* d = reinterpret_cast<std::uint16_t*>(dst);
            for (std::int64_t i = 0; i < samples; ++i)
                d[i] = std::uint16_t(float(s[i]) * 0.50000762939453125f);
        } else {
            auto* d = reinterpret_cast<float*>(dst);
            for (std::int64_t i = 0; i < samples; ++i)
                d[i] = float(s[i]) * 1.5259021893143654e-05f;
        }
    } else {
        std::memcpy(dst, src, std::size_t(samples) * std::size_t(c));
    }
}

} // namespace

std::int32_t PhotoshopFilterInterface::runFromTempFile()
{
    if (!_filterRecord)
        return host::kUserCancelled;
    bool found = false;
    text::FastString path;
    {
        std::unique_ptr<PhotoshopDescriptorReader> reader(_filterRecord->createDescriptorReader());
        if (reader)
            path = reader->readEncodedText(host::fourCC("TIfn"), &found);
    }
    if (!found || path.empty())
        return host::kUserCancelled;
    PhotoshopFilterRecord& fr = *_filterRecord;
    try {
        TempFile file(path);
        std::int32_t header[3];
        for (std::int32_t& v : header)
            if (!file.readInt(v))
                throw Exception("TmpFile");
        const int c = header[2];
        const int b = fr.bytesPerChannel();
        // Unknown sample sizes and pairs without a conversion are refused before anything is written.
        if (c != 1 && c != 2 && c != 4)
            throw Exception("TmpFile");
        if (!supportedPair(c, b)) {
            ORU_LOG(debug::LogError,
                    "Photoshop: temp file of %* bytes per sample cannot go into a %*-byte document") %
                c % b;
            return host::kUserCancelled;
        }
        const math::Vec2i sImg = fr.wholeSize();
        // The whole file is checked before anything goes into the document: the header's size,
        // records inside it that cover no more than it, and nothing after the last record.
        const std::uint64_t fileSize = file.left() + 12;
        if (header[0] <= 0 || header[1] <= 0 || header[0] > sImg.x || header[1] > sImg.y)
            throw Exception("TmpFile");
        {
            std::uint64_t area = 0;
            const std::uint64_t whole = std::uint64_t(header[0]) * std::uint64_t(header[1]);
            while (file.left() > 0) {
                std::int32_t r[4];
                for (std::int32_t& v : r)
                    if (!file.readInt(v))
                        throw Exception("TmpFile");
                if (r[0] >= r[2] || r[1] >= r[3])
                    continue;
                if (r[0] < 0 || r[1] < 0 || r[2] > header[0] || r[3] > header[1])
                    throw Exception("TmpFile");
                const std::uint64_t pixels = std::uint64_t(std::int64_t(r[2]) - r[0]) * std::uint64_t(std::int64_t(r[3]) - r[1]);
                area += pixels;
                if (area > whole || !file.skip(pixels * std::uint64_t(c) * 3))
                    throw Exception("TmpFile");
            }
            if (!file.rewind(fileSize) || !file.skip(12))
                throw Exception("TmpFile");
        }
        std::vector<std::uint8_t> buffer;
        for (;;) {
            std::int32_t r[4];
            if (!file.readInt(r[0]))
                break; // the end of the file
            if (!file.readInt(r[1]) || !file.readInt(r[2]) || !file.readInt(r[3]))
                throw Exception("TmpFile");
            const math::Recti rTile(math::Vec2i(r[0], r[1]), math::Vec2i(r[2], r[3]));
            if (rTile.mins.x >= rTile.maxs.x || rTile.mins.y >= rTile.maxs.y)
                continue;
            const std::uint64_t w = std::uint64_t(std::int64_t(r[2]) - r[0]);
            const std::uint64_t h = std::uint64_t(std::int64_t(r[3]) - r[1]);
            const std::uint64_t size = w * h * std::uint64_t(c) * 3;
            if (size > kMaxTileBytes)
                throw Exception("TmpFile");
            if (buffer.size() < size)
                buffer.resize(size);
            // A short tile would put stale bytes into the document: stop before writing it.
            if (!file.read(buffer.data(), size))
                throw Exception("TmpFile");
            if (!((rTile.maxs.x <= sImg.x) && (rTile.maxs.y <= sImg.y)) || rTile.mins.x < 0 ||
                rTile.mins.y < 0) {
                ORU_ASSERT((rTile.maxs.x <= sImg.x) && (rTile.maxs.y <= sImg.y));
                throw Exception("TmpFile");
            }
            fr.setOutRect(rTile);
            fr.setOutPlanes(0, 2);
            const int rc = fr.advanceState();
            if (rc != 0) {
                ORU_LOG(debug::LogError, "Photoshop AdvanceState returned with %*") % rc;
                continue;
            }
            void* out = nullptr;
            std::int64_t rowStep = 0;
            fr.outputBuffer(&out, nullptr, &rowStep, nullptr);
            const std::int64_t rowBytesOut = std::int64_t(w) * 3 * b;
            if (!out || rowStep < rowBytesOut) {
                ORU_LOG(debug::LogError, "Photoshop: the host gave no output buffer for the tile");
                continue;
            }
            auto* dst = static_cast<std::uint8_t*>(out);
            for (std::uint64_t row = 0; row < h; ++row, dst += rowStep)
                copyRow(buffer.data() + row * w * std::uint64_t(c) * 3, dst, std::int64_t(w) * 3, c, b);
        }
    } catch (const Exception& e) {
        ORU_LOG(debug::LogError, "Photoshop: temp-file run failed: %*") % e.what();
        return host::kUserCancelled;
    }
    return 0;
}

} // namespace oru::photoshop
