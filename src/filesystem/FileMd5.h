#pragma once

// MD5 digests of files.

#include "text/FastString.h"
#include "util/Md5.h"

namespace oru::filesystem {

class RandomAccessFile;

// Reads the whole file from its start; false (output untouched) when the file cannot be read.
bool computeMd5(RandomAccessFile* file, util::Md5Digest* out);
// Opens the path read-only; false when it cannot be opened or read.
bool computeFileMd5(const text::FastString& path, util::Md5Digest* out);
// Throws oru::Exception "I/O Error" when the digest cannot be computed.
util::Md5Digest fileMd5(const text::FastString& path);

} // namespace oru::filesystem
