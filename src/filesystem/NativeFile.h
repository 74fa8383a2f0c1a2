#pragma once

// Plain file and path functions over descriptors and NUL-terminated UTF-8 paths. They report failure by
// their result (-1, 0, false or an empty text); the few that throw use std::runtime_error with fixed texts.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace oru::filesystem {

// Descriptor input and output. Descriptors are the C library's; -1 means failure.
int openForReading(const char* path);
int openForReadWrite(const char* path);
int openForAppend(const char* path);
int openForWriting(const char* path);

int64_t readBytes(int fd, void* buffer, size_t count);
// Reads until count bytes have come, the file ends or a read fails; an interrupted read is retried.
// Gives how many bytes came.
size_t readFully(int fd, char* buffer, size_t count);
int readInt32(int fd, int32_t* out);
int readInt64(int fd, int64_t* out);
// Writes all `size` bytes, again after an interruption and on from a short write: every program's
// one way of writing a buffer out. False on failure with errno set (ENOSPC for a write that took nothing).
bool writeAll(int fd, const void* data, size_t size);
// Writes in pieces of at most 65,536 bytes; -1 as soon as one piece fails, else the bytes written.
int64_t writeBytes(int fd, const void* data, size_t count);
int writeInt32(int fd, int32_t value);
int writeInt64(int fd, int64_t value);
int flushFile(int fd);
int closeFile(int fd);
int64_t tellFile(int fd);
int64_t seekFile(int fd, int64_t offset, int origin);
int64_t seekFileTo(int fd, int64_t offset);
int rewindFile(int fd);
int64_t descriptorSize(int fd);

// Queries and actions by path.
bool fileExists(const char* path);
int64_t fileSizeOf(const char* path);
int deleteFile(const char* path);
int renameFile(const char* oldPath, const char* newPath);
bool isFileReadOnly(const char* path);
int64_t fileCreationTime(const char* path);
int64_t fileModificationTime(const char* path);
int64_t currentTime();
// File times as 100-ns units since 1601-01-01 UTC; the outputs stay untouched when the path has no status.
void getFileTimes(const char* path, uint64_t* created, uint64_t* modified, uint64_t* accessed);
bool matchesFilePattern(const char* name, const char* pattern);
std::string fileExtensionOf(const std::string& path);
void readWholeFile(const char* path, std::string& out);
std::string createTempFile(const char* prefix);
FILE* openStreamFile(const char* path, const char* mode);
int64_t makeInt64(int32_t high, int32_t low);

// The process-wide temporary folder (ends with '/').
std::string systemTempFolder();
std::string tempFolder();
void setTempFolder(const std::string& path);

// Folders and native paths. The native separator here is '/'; a backslash is read as a separator too.
std::string normalizeNativePath(const std::string& path);
std::string nativeFileName(const std::string& path);
std::string nativeParentFolder(const std::string& path);
std::vector<std::string> splitNativePath(const std::string& path);
std::string joinNativePath(const std::string& a, const std::string& b);
std::string joinNativePath(const std::string& a, const std::string& b, const std::string& c);
bool folderExists(const char* path);
bool createFolder(const char* path);
bool removeFolder(const char* path);
void createFolderPath(const std::string& path);
bool freeDiskSpace(const char* path, double* out);
std::string volumePath(const char* path);

} // namespace oru::filesystem
