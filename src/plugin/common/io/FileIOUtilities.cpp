/*
 * Supplies the base behaviour of the file utilities: create() builds an object and registers it as
 * the process-wide instance, the photometric check is passed on to the supported file types, and
 * the loading, saving, opening and metadata operations are defaults that do nothing or return an
 * empty pointer.
 */
#include "plugin/common/io/FileIOUtilities.h"

#include "assert/Assert.h"
#include "plugin/common/io/SupportedFileType.h"

namespace oru::plugin_common {

FileIOUtilities::FileIOUtilities(const util::SharedPtr<SupportedFileType>& supportedFileType)
    : _supportedFileType(supportedFileType)
{
}

FileIOUtilities::~FileIOUtilities() = default;

FileIOUtilities::Ptr FileIOUtilities::create(const util::SharedPtr<SupportedFileType>& supportedFileType,
                                             const text::FastString& creatorTool)
{
    Ptr io(new FileIOUtilities(supportedFileType));
    // Set before registration, so whoever fetches the instance finds the creator tool in place.
    // The slot is a weak pointer: the caller must keep the returned pointer, or the object dies
    // and the slot is empty again.
    io->_creatorTool = creatorTool;
    setInstance(io);
    return io;
}

void FileIOUtilities::setInstance(const Ptr& newInstance)
{
    ORU_ASSERT(newInstance);
    if (!newInstance)
        return;
    ORU_ASSERT(!slot().lock());
    slot() = newInstance;
}

util::SharedPtr<imgio::ImageLoaderInterface> FileIOUtilities::createLoader(const util::SharedPtr<filesystem::RandomAccessFile>&)
{
    return {};
}

ImageFileAbstraction::Ptr FileIOUtilities::load(const text::FastString&, const Progress&)
{
    return {};
}

void FileIOUtilities::save(const ImageFileAbstraction::Ptr&, const Progress&, imaging::PixelFormat) {}

util::SharedPtr<filesystem::RandomAccessFile> FileIOUtilities::openFile(const text::FastString&)
{
    return {};
}

bool FileIOUtilities::isSupportedPhotometric(const text::FastString& value) const
{
    if (!ORU_VERIFY(_supportedFileType))
        return false;
    return isSupportedPhotometricInterpretation(*_supportedFileType, value);
}

void FileIOUtilities::removeConfiguredMetadata(const util::SharedPtr<imgio::Metadata>&) {}

icc::ColorProfile::Ptr FileIOUtilities::profileFromMetadata(const util::SharedPtr<imgio::Metadata>&)
{
    return {};
}

} // namespace oru::plugin_common
