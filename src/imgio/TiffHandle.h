#pragma once
// A libtiff handle over the program's random-access files, with libtiff's messages in the log.
// libtiff keeps a copy of every value it reads with a directory, so while open reads the first
// directory, bytes read already are read again only within a small allowance: entries pointing at
// one value again and again are left out rather than copied without bound. Other directories
// (TIFFSetDirectory and the like) are read without that bound.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/FastString.h"

struct tiff;

namespace oru::filesystem {
class RandomAccessFile;
class RandomAccessFileStd;
}

namespace oru::imgio {

class TiffHandle
{
public:
    enum Mode { Read = 0, Write = 1 };

    TiffHandle(const text::FastString& path, int mode);
    TiffHandle(filesystem::RandomAccessFile* stream, int mode);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    bool open();
    // The entries of the first directory that open left out, their values being bytes read already.
    std::uint64_t entriesLeftOut() const;
    // The first error libtiff gave on a handle of this class since the last call, in its words;
    // empty when there was none.
    static std::string takeError(::tiff* tif);
    // The first few warnings libtiff gave on a handle of this class outside directory reads since
    // the last call, in its words.
    static std::vector<std::string> takeWarnings(::tiff* tif);
    // Closes libtiff's handle and a file opened by path: 0, or the errno of the first write,
    // flush or close that failed. Call it once the directory is written.
    int finish();
    ::tiff* tiff() const { return _tiff; }

    struct Client;

private:
    text::FastString _path;
    int _mode;
    std::unique_ptr<filesystem::RandomAccessFileStd> _owned;
    filesystem::RandomAccessFile* _stream = nullptr;
    std::unique_ptr<Client> _client;
    ::tiff* _tiff = nullptr;
};

} // namespace oru::imgio
