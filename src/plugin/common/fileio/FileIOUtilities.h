#pragma once
// Turns a file name into a loaded image with its metadata and colour profile, and writes such an
// image back. One process-wide instance; the host replaces it with its own variant that reads the
// host's image. load and save run on a worker inside a GUI-blocking task.

#include "imaging/PixelFormat.h"
#include "plugin/common/io/ImageFileAbstraction.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

namespace oru::filesystem {
class RandomAccessFile;
}
namespace oru::imgio {
class ImageLoaderInterface;
class Metadata;
} // namespace oru::imgio

namespace oru::plugin_common {

class SupportedFileType;

class FileIOUtilities
{
public:
    using Ptr = util::SharedPtr<FileIOUtilities>;
    using Progress = util::Function1<void, double>;

    explicit FileIOUtilities(const util::SharedPtr<SupportedFileType>& supportedFileType =
                                 util::SharedPtr<SupportedFileType>());
    FileIOUtilities(const FileIOUtilities&) = delete;
    FileIOUtilities& operator=(const FileIOUtilities&) = delete;
    virtual ~FileIOUtilities();

    // Makes and registers the application's instance. creatorTool is stamped into saved files as
    // "xmp:CreatorTool" ("Ferrow <product name with version> <version>"); empty stamps nothing.
    static Ptr create(const util::SharedPtr<SupportedFileType>& supportedFileType,
                      const text::FastString& creatorTool = text::FastString());
    // Empty when none is registered or it is gone.
    static Ptr instance() { return slot().lock(); }
    // Replacing a live instance is reported, and done all the same.
    static void setInstance(const Ptr& newInstance);

    // Throws oru::Exception ("Unsupported file format") when no loader takes the file.
    virtual util::SharedPtr<imgio::ImageLoaderInterface>
    createLoader(const util::SharedPtr<filesystem::RandomAccessFile>& file);
    // Throws ExceptionWithUIString for a file the editor cannot work on; reading errors pass as they are.
    virtual ImageFileAbstraction::Ptr load(const text::FastString& fileName, const Progress& progress);
    // Writes through a private temporary twin renamed over the target; pixelFormat PfInvalid keeps
    // the image's own. Throws ExceptionWithUIString when the file could not be written, or when there
    // is nothing to write; the old file is then untouched.
    virtual void save(const ImageFileAbstraction::Ptr& file, const Progress& progress,
                      imaging::PixelFormat pixelFormat);
    virtual util::SharedPtr<filesystem::RandomAccessFile> openFile(const text::FastString& fileName);

    bool isSupportedPhotometric(const text::FastString& value) const;
    const text::FastString& creatorTool() const { return _creatorTool; }
    void setCreatorTool(const text::FastString& text) { _creatorTool = text; }

    // Removes the keys of "Metadata"/"Delete" (default "xmpMM:History").
    static void removeConfiguredMetadata(const util::SharedPtr<imgio::Metadata>& metadata);
    // The profile the metadata implies when the file embeds none.
    static icc::ColorProfile::Ptr profileFromMetadata(const util::SharedPtr<imgio::Metadata>& metadata);

private:
    static util::WeakPtr<FileIOUtilities>& slot()
    {
        static util::WeakPtr<FileIOUtilities> _instance;
        return _instance;
    }

    util::SharedPtr<SupportedFileType> _supportedFileType;
    text::FastString _creatorTool;
};

} // namespace oru::plugin_common
