#include "filesystem/FileMd5.h"

#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/RandomAccessFile.h"

namespace oru::filesystem {

bool computeMd5(RandomAccessFile* file, util::Md5Digest* out)
{
    if (!file || !out)
        return false;
    uint64_t size = 0;
    if (!file->size(&size)) {
        ORU_LOG(debug::LogError, "could not determine file size");
        return false;
    }
    if (!file->seek(0, RandomAccessFile::Begin)) {
        ORU_LOG(debug::LogError, "could not seek file");
        return false;
    }
    util::Md5Context context;
    unsigned char buffer[1024];
    // Advance by what each read really gave, so a short read never skips bytes.
    for (uint64_t offset = 0; offset < size;) {
        const uint64_t got = file->read(sizeof buffer, buffer);
        if (got == 0) {
            ORU_LOG(debug::LogError, "could not read file");
            return false;
        }
        context.update(buffer, static_cast<uint32_t>(got));
        offset += got;
    }
    context.finish(*out);
    return true;
}

bool computeFileMd5(const text::FastString& path, util::Md5Digest* out)
{
    try {
        RandomAccessFileStd file(path, RandomAccessFileStd::ReadOnly);
        return computeMd5(&file, out);
    } catch (const Exception& e) {
        ORU_LOG(debug::LogError, "Exception: %*") % e.what();
        return false;
    }
}

util::Md5Digest fileMd5(const text::FastString& path)
{
    util::Md5Digest digest;
    if (!computeFileMd5(path, &digest))
        throw Exception(std::string("I/O Error"));
    return digest;
}

} // namespace oru::filesystem
