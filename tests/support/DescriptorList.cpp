// A program for the tests of what a started program inherits: writes the numbers of the
// descriptors it was started with, one a line in ascending order, into the file or FIFO that
// ORU_TEST_DESCRIPTORS names.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

int main()
{
    const char* out = std::getenv("ORU_TEST_DESCRIPTORS");
    if (!out)
        return 2;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 1;
    std::set<int> open;
    while (const dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.' && std::atoi(e->d_name) != ::dirfd(dir))
            open.insert(std::atoi(e->d_name));
    ::closedir(dir);
    std::string text;
    for (const int fd : open)
        text += std::to_string(fd) + "\n";
    const int fd = ::open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 1;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    return ::close(fd) == 0 && written ? 0 : 1;
}
