#pragma once

// Lists the entries of one folder (without descending) and hands each to a visitor.

#include <cstdint>
#include <string>
#include <vector>

struct __dirstream;

namespace oru::filesystem {

// One entry as the visitor sees it. The texts live only during the visitor call.
struct DirEntry
{
    const char* path = nullptr;     // folder + '/' + name with the full-path flag, otherwise null
    const char* name = nullptr;     // null in the folder record given before and after the listing
    uint64_t lastWriteTime = 0;     // 100-ns units since 1601-01-01 UTC
    uint32_t size = 0;              // low 32 bits of the size
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool link = false;              // the name ends with ".lnk"
};

class DirEntryGetter
{
public:
    virtual ~DirEntryGetter() = default;
    virtual int onFile(const DirEntry& entry) = 0;
    virtual int onDirectory(const DirEntry& entry) = 0;
    virtual void onBegin(const DirEntry&) {}
    virtual void onEnd(const DirEntry&) {}
};

// Collects the names of files and of folders; either list may be absent.
class ListGetter : public DirEntryGetter
{
public:
    ListGetter(std::vector<std::string>* directories, std::vector<std::string>* files);
    int onFile(const DirEntry& entry) override;
    int onDirectory(const DirEntry& entry) override;

private:
    std::vector<std::string>* _directories;
    std::vector<std::string>* _files;
};

class DirectoryWalker
{
public:
    enum Result { Ok = 0, ErrCantOpenDirectory = 1, ErrFileNameTooLong = 2, ErrReadDirectory = 3 };

    DirectoryWalker(bool fullPath, DirEntryGetter* getter);
    ~DirectoryWalker();
    DirectoryWalker(const DirectoryWalker&) = delete;
    DirectoryWalker& operator=(const DirectoryWalker&) = delete;

    // pattern: null for every file, else "*" or a suffix with an optional leading '*' (no case).
    int walk(const char* folder, const char* pattern);

    static int listDirectory(const char* folder, std::vector<std::string>* directories, std::vector<std::string>* files);
    static const char* errorName(int code);

private:
    bool _fullPath;
    DirEntryGetter* _getter;
    __dirstream* _dir = nullptr;
};

} // namespace oru::filesystem
