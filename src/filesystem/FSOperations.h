#pragma once

// File and folder queries and actions over UTF-8 paths, and pure text operations on paths.
// Actions throw FSException; exists, isReadOnly, isWritable and isHidden never throw.
// Text operations read both '/' and '\' as separators and never touch the file system.

#include "filesystem/FSException.h"
#include "text/FastString.h"
#include "time/Timestamp.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::filesystem {

using text::FastString;

// Callers write FSOperations::exists(...) as well as oru::filesystem::exists(...).
namespace FSOperations = ::oru::filesystem;

bool exists(const FastString& path);
bool isDirectory(const FastString& path);
bool isEmpty(const FastString& path);
uint64_t fileSize(const FastString& path);
bool isReadOnly(const FastString& path);
bool isWritable(const FastString& path);
bool isHidden(const FastString& path);
time::Timestamp lastWriteTime(const FastString& path);
time::Timestamp creationTime(const FastString& path);
void createDirectories(const FastString& path);
void removeAll(const FastString& path);
void rename(const FastString& source, const FastString& destination);
void copyFile(const FastString& source, const FastString& destination);

FastString join(const FastString& path1, const FastString& path2);
FastString fileName(const FastString& path);
FastString leafName(const FastString& path);
FastString parentPath(const FastString& path);
FastString extension(const FastString& path);
FastString removeExtension(const FastString& path);
FastString toForwardSlashes(const FastString& path);
// The native separator is '/': the path comes back as it is.
FastString toNativeSeparators(const FastString& path);
FastString sanitizeFileName(const FastString& name, const FastString& replacement);
std::vector<FastString> splitArguments(const FastString& text);

// Single-pass iterator over one folder's entries ("." and ".." never appear). Copies share one position.
class DirectoryIterator
{
public:
    DirectoryIterator();
    explicit DirectoryIterator(const FastString& folder);
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator& other);
    DirectoryIterator& operator=(const DirectoryIterator& other);

    FastString path() const;
    DirectoryIterator& operator++();
    bool operator==(const DirectoryIterator& other) const;
    bool operator!=(const DirectoryIterator& other) const { return !(*this == other); }

private:
    struct Position;
    std::unique_ptr<Position> _position;
};

} // namespace oru::filesystem
