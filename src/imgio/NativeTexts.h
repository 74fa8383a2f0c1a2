#pragma once

// The texts of a photograph that XMP cannot carry whole (an EXIF or IPTC text with a control
// character in it). The XMP toolkit writes a saved file's EXIF and IPTC blocks from its XMP, where
// such a text goes without those bytes; put back afterwards, the blocks keep them as they were.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace oru::imgio {

class Metadata;

struct NativeText
{
    std::string name;
    // Its EXIF tag (0: none), in the Exif directory or the first one; its IPTC dataset
    // (record × 256 + dataset, 0: none).
    std::uint16_t exifTag = 0;
    bool exifDirectory = false;
    std::uint16_t iptcDataset = 0;
    // Its items as read (a text is one), and as XMP took them.
    std::vector<std::string> items;
    std::vector<std::string> inXmp;
};

std::vector<NativeText> textsXmpCannotCarry(const Metadata& metadata);

// Puts the texts back into the EXIF and IPTC blocks of the JPEG or TIFF file at `path`, where those
// hold them as XMP took them; the names of those its blocks now hold as they were read. False when
// the file could not be read or written.
bool restoreNativeTexts(const std::string& path, const std::vector<NativeText>& texts,
                        std::set<std::string>& kept);

// A value of a JPEG's EXIF block that its one segment could not hold whole: cut to its first `kept`
// of `bytes` bytes, or left out (`kept` 0).
struct ExifCut
{
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t kept = 0;
};

// The XMP toolkit writes an EXIF block past 64 KB over several APP1 segments, of which a JPEG
// reader takes the first alone: a directory cut in the middle. Puts the block of the JPEG file at
// `path` into one segment, its longest texts cut as far as that needs, else its largest values
// left out, each in `cuts`. False when the file could not be read or written.
bool fitExifInOneSegment(const std::string& path, std::vector<ExifCut>& cuts);

// The XMP toolkit writes a saved file's IPTC datasets from its XMP, each cut to the length the
// toolkit allows it (a caption to 2,000 bytes). The datasets of the JPEG or TIFF file at `path`
// that hold less than the text of `metadata` they were written from, by name (a list's item as
// "NAME[N]"), in `cuts`. False when the file could not be read.
bool findCutInIptc(const std::string& path, const Metadata& metadata, std::vector<ExifCut>& cuts);

} // namespace oru::imgio
