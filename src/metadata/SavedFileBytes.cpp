#include "metadata/SavedFileBytes.h"

#include "filesystem/SaveTarget.h"
#include "util/Md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oru::metadata {

bool readFile(const std::string& path, std::string& out)
{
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

// The file anew beside it, renamed over it: it is whole or as it was.
bool replaceFile(const std::string& path, const std::string& bytes)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return false;
    const std::string work = path + filesystem::kTwinWorkCopySuffix;
    ::unlink(work.c_str());
    const int fd = ::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    FileTiffBytes b(fd);
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && b.write(0, bytes);
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(work.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(work.c_str());
    return ok;
}

bool readResources(const std::string& bytes, std::vector<Resource>& out)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 12 || bytes.compare(at, 4, "8BIM") != 0)
            return false;
        const std::size_t name =
            (std::size_t(static_cast<unsigned char>(bytes[at + 6])) + 2) & ~std::size_t(1);
        if (at + 6 + name + 4 > bytes.size())
            return false;
        const std::uint32_t size = numberAt(bytes, at + 6 + name, 4, true);
        const std::size_t data = at + 6 + name + 4;
        if (size > bytes.size() - data)
            return false;
        out.push_back({bytes.substr(at, 6 + name), std::uint16_t(numberAt(bytes, at + 4, 2, true)),
                       bytes.substr(data, size)});
        at = data + size + (size % 2);
    }
    return true;
}

std::string writeResources(const std::vector<Resource>& resources)
{
    std::string out;
    for (const Resource& r : resources) {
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
