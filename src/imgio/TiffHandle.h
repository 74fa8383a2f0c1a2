#pragma once
// A libtiff handle over the program's random-access files, with libtiff's messages in the log.

#include <memory>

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
    // Closes libtiff's handle and a file opened by path: 0, or the errno of the first write,
    // flush or close that failed. Call it once the directory is written.
    int finish();
    ::tiff* tiff() const { return _tiff; }

private:
    text::FastString _path;
    int _mode;
    std::unique_ptr<filesystem::RandomAccessFileStd> _owned;
    filesystem::RandomAccessFile* _stream = nullptr;
    ::tiff* _tiff = nullptr;
};

} // namespace oru::imgio
