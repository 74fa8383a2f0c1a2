// Each call below that opens a descriptor without close-on-exec is a fault (6), the rest are not.
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

struct Dialog
{
    void accept();
    bool open(const char* path);
};

void opens(Dialog& dialog, const char* path, const char* mode)
{
    std::FILE* a = std::fopen(path, "rb");
    std::FILE* b = std::fopen(path, "rbe");
    std::FILE* c = std::fopen(path, mode);
    const int d = ::open(path, O_RDONLY);
    const int e = ::open(path,
                         O_RDONLY | O_CLOEXEC);
    const int f = dup(d);
    const int g = fcntl(d, F_DUPFD_CLOEXEC, 0);
    const int h = socket(AF_UNIX, SOCK_STREAM, 0);
    int fds[2];
    pipe(fds);
    char name[] = "/tmp/xXXXXXX";
    mkstemp(name);
    dialog.accept();
    dialog.open(path);
    // open(path, O_RDONLY) in a comment is no call, nor is "a pipe (FIFO)" in a text.
    std::puts("a pipe (FIFO)");
    (void)a, (void)b, (void)c, (void)e, (void)f, (void)g, (void)h;
}

void Dialog::accept() {}
bool Dialog::open(const char*) { return ::access("x", F_OK) == 0; }
