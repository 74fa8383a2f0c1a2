/*
 * Reads a saved file whole, tells its kind from its first four bytes, and replaces it through
 * rewriteTwin. It also splits a block of image resources into parts and joins them again, so that
 * a caller can change one resource's data and leave the others' bytes alone.
 */
#include "metadata/SavedFileBytes.h"

#include "filesystem/TwinWorkPlace.h"
#include "util/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::metadata {

bool readFile(const std::string& path, std::string& out)
{
    // With O_NOFOLLOW the open fails when the path's last component is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    FileTiffBytes b(fd);
    ok = ok && b.read(0, std::size_t(st.st_size), out);
    ::close(fd);
    return ok;
}

SavedFileKind savedFileKind(const std::string& path)
{
    std::string head;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return SavedFileKind::Unreadable;
    FileTiffBytes b(fd);
    const bool read = b.read(0, 4, head);
    ::close(fd);
    if (!read)
        return SavedFileKind::Unreadable;
    if (head.compare(0, 2, "\xFF\xD8") == 0)
        return SavedFileKind::Jpeg;
    // The explicit length 4 is needed because both signatures contain a zero byte, at which a
    // plain literal would end.
    if (head.compare(0, 4, std::string("II*\0", 4)) == 0 || head.compare(0, 4, std::string("MM\0*", 4)) == 0)
        return SavedFileKind::Tiff;
    return SavedFileKind::Other;
}

// The file anew beside it, renamed over it: it is whole or as it was.
bool replaceFile(const std::string& path, const std::string& bytes)
{
    return filesystem::rewriteTwin(path, bytes) == 0;
}

bool readResources(const std::string& bytes, std::vector<Resource>& out)
{
    for (std::size_t at = 0; at < bytes.size();) {
        // 12 bytes is the smallest resource: signature 4, id 2, empty name 2, size 4.
        if (bytes.size() - at < 12 || bytes.compare(at, 4, "8BIM") != 0)
            return false;
        // The name's length byte and its text, rounded up to even: a length of 0 takes 2 bytes, 3
        // takes 4, and 4 takes 6.
        const std::size_t name =
            (std::size_t(static_cast<unsigned char>(bytes[at + 6])) + 2) & ~std::size_t(1);
        if (at + 6 + name + 4 > bytes.size())
            return false;
        const std::uint32_t size = numberAt(bytes, at + 6 + name, 4, true);
        const std::size_t data = at + 6 + name + 4;
        // Compared by subtraction, which can't wrap since data is already known to lie within the
        // bytes.
        if (size > bytes.size() - data)
            return false;
        out.push_back({bytes.substr(at, 6 + name), std::uint16_t(numberAt(bytes, at + 4, 2, true)),
                       bytes.substr(data, size)});
        // Steps over the pad byte of odd data. If the last resource lacks it, the loop simply ends
        // and the block is still accepted.
        at = data + size + (size % 2);
    }
    return true;
}

std::string writeResources(const std::vector<Resource>& resources)
{
    std::string out;
    for (const Resource& r : resources) {
        // The head goes out as it was read, while size and padding are computed anew from the
        // data.
        out += r.head;
        std::string size(4, '\0');
        putNumberAt(size, 0, std::uint32_t(r.data.size()), 4, true);
        out += size + r.data;
        if (r.data.size() % 2)
            out += '\0';
    }
    return out;
}

std::string digestOf(const std::string& record)
{
    const util::Md5Digest d = util::bufferMd5(record.data(), std::int32_t(record.size()));
    return std::string(reinterpret_cast<const char*>(d.bytes), 16);
}

} // namespace oru::metadata
