#pragma once
// The process-wide file input and output object: which loader reads a file and how a path is
// opened. Declared here as far as the host's file object needs it; the image-handling layer widens
// it with loading and saving of image records.

#include "assert/Assert.h"
#include "util/SharedPtr.h"

namespace oru::filesystem {
class RandomAccessFile;
}
namespace oru::imgio {
class ImageLoaderInterface;
}
namespace oru::text {
template <class T> class BasicFastString;
using FastString = BasicFastString<char>;
} // namespace oru::text

namespace oru::plugin_common {

class FileIOUtilities
{
public:
    FileIOUtilities() = default;
    FileIOUtilities(const FileIOUtilities&) = delete;
    FileIOUtilities& operator=(const FileIOUtilities&) = delete;
    virtual ~FileIOUtilities() = default;

    virtual util::SharedPtr<imgio::ImageLoaderInterface>
    createLoader(const util::SharedPtr<filesystem::RandomAccessFile>& file) = 0;
    virtual util::SharedPtr<filesystem::RandomAccessFile> openFile(const text::FastString& path) = 0;

    // Empty when none is registered or it is gone.
    static util::SharedPtr<FileIOUtilities> instance() { return slot().lock(); }
    static void setInstance(const util::SharedPtr<FileIOUtilities>& newInstance)
    {
        ORU_ASSERT(newInstance);
        slot() = newInstance;
    }

private:
    static util::WeakPtr<FileIOUtilities>& slot()
    {
        static util::WeakPtr<FileIOUtilities> instance;
        return instance;
    }
};

} // namespace oru::plugin_common
