/*
 * Compares a file's first bytes with the TIFF, JPEG and PNG signatures in turn; the first match
 * alone decides which loader reads the header, and no other is tried if that fails.
 * createPhotographLoader goes through createImageLoader and then drops a loader whose image
 * untakenKindOf names. Refusals for the kind of image are built from shared texts, and refusesKind
 * later knows them by that wording, so the texts and the test must change together.
 */
#include "imgio/ImageLoaderFactory.h"

#include <cstring>

#include "filesystem/RandomAccessFile.h"
#include "imgio/JpegLoader.h"
#include "imgio/PngLoader.h"
#include "imgio/TiffLoader.h"

namespace oru::imgio {

namespace {

// n may be at most 8, the size of buf. Each probe seeks to the start first, so probes can follow
// one another in any order; a file shorter than n bytes does not match.
bool startsWith(filesystem::RandomAccessFile& file, const unsigned char* sig, std::size_t n)
{
    std::uint64_t size = 0;
    if (!file.size(&size) || size < n || !file.seek(0, filesystem::RandomAccessFile::Begin))
        return false;
    unsigned char buf[8] = {};
    return file.read(n, buf) == n && std::memcmp(buf, sig, n) == 0;
}

template <class Loader>
util::SharedPtr<ImageLoaderInterface> tryLoader(filesystem::RandomAccessFile& file, std::string* why,
                                                const char* kind)
{
    util::SharedPtr<Loader> loader(new Loader(&file));
    if (!loader->readHeader()) {
        // The loader goes away on return, so its refusal has to be copied into why here.
        if (why)
            *why = loader->refusal().empty() ? std::string("not a readable ") + kind + " image" : loader->refusal();
        return {};
    }
    return util::SharedPtr<ImageLoaderInterface>(loader);
}

// What the person does about it, in the same words in every program.
const std::string kConvertFirst = "; convert it to RGB with 8 or 16 bits per channel first";
const std::string kBigTiff =
    "a BigTIFF file, a kind of TIFF that is not read; save it as JPEG, TIFF (not BigTIFF) "
    "or PNG, RGB with 8 or 16 bits per channel, first";

// BigTIFF carries 43 where classic TIFF carries 42, in the file's own byte order, so isTiffFile
// does not accept it and it can be given a refusal of its own.
bool isBigTiffFile(filesystem::RandomAccessFile& file)
{
    static const unsigned char intel[4] = {'I', 'I', 0x2B, 0x00};
    static const unsigned char motorola[4] = {'M', 'M', 0x00, 0x2B};
    return startsWith(file, intel, 4) || startsWith(file, motorola, 4);
}

} // namespace

util::SharedPtr<ImageLoaderInterface> createImageLoader(filesystem::RandomAccessFile& file, std::string* why)
{
    if (isTiffFile(file))
        return tryLoader<TiffLoader>(file, why, "TIFF");
    if (isJpegFile(file))
        return tryLoader<JpegLoader>(file, why, "JPEG");
    if (isPngFile(file))
        return tryLoader<PngLoader>(file, why, "PNG");
    if (why)
        *why = isBigTiffFile(file) ? kBigTiff : "not a JPEG, TIFF or PNG image";
    return {};
}

util::SharedPtr<ImageLoaderInterface> createPhotographLoader(filesystem::RandomAccessFile& file,
                                                             std::string* why)
{
    // When this comes back empty, why already holds createImageLoader's reason and is left as it
    // is.
    util::SharedPtr<ImageLoaderInterface> loader = createImageLoader(file, why);
    if (loader) {
        if (const std::string what = untakenKindOf(*loader); !what.empty()) {
            if (why)
                *why = photographNotTaken(what);
            return {};
        }
    }
    return loader;
}

std::string untakenKindOf(const ImageLoaderInterface& loader)
{
    if (const auto* jpeg = dynamic_cast<const JpegLoader*>(&loader))
        return jpeg->untakenKind();
    if (const auto* tiff = dynamic_cast<const TiffLoader*>(&loader))
        return tiff->untakenKind();
    // PNG files of every colour type are made RGB on loading.
    return "";
}

std::string loadFailureOf(const ImageLoaderInterface& loader)
{
    if (const auto* tiff = dynamic_cast<const TiffLoader*>(&loader))
        return tiff->refusal();
    if (const auto* jpeg = dynamic_cast<const JpegLoader*>(&loader))
        return jpeg->refusal();
    if (const auto* png = dynamic_cast<const PngLoader*>(&loader))
        return png->refusal();
    return "";
}

bool isTiffFile(filesystem::RandomAccessFile& file)
{
    static const unsigned char intel[4] = {'I', 'I', 0x2A, 0x00};
    static const unsigned char motorola[4] = {'M', 'M', 0x00, 0x2A};
    return startsWith(file, intel, 4) || startsWith(file, motorola, 4);
}

bool isJpegFile(filesystem::RandomAccessFile& file)
{
    static const unsigned char sig[3] = {0xFF, 0xD8, 0xFF};
    return startsWith(file, sig, 3);
}

bool isPngFile(filesystem::RandomAccessFile& file)
{
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return startsWith(file, sig, 8);
}

util::SharedPtr<ImageLoaderInterface> createImageLoader(filesystem::RandomAccessFile& file)
{
    return createImageLoader(file, nullptr);
}

std::string photographNotTaken(const std::string& what)
{
    return what + kConvertFirst;
}

// Knows a refusal by how it ends: "a greyscale TIFF image" followed by kConvertFirst gives true,
// "not a readable PNG image" gives false. kBigTiff ends differently and is compared whole;
// kConvertFirst with nothing before it does not count.
bool refusesKind(const std::string& why)
{
    return why == kBigTiff ||
           (why.size() > kConvertFirst.size() &&
            why.compare(why.size() - kConvertFirst.size(), kConvertFirst.size(), kConvertFirst) == 0);
}

} // namespace oru::imgio
