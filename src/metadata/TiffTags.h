#pragma once

// Numbers of the TIFF, EXIF and raw-maker tags that the metadata reader and writers handle
// themselves, and of the TIFF field types they tell apart. Every other tag goes through the tag table.

#include <cstdint>

namespace oru::metadata {

// Field types.
inline constexpr uint32_t kTypeByte = 1;
inline constexpr uint32_t kTypeAscii = 2;
inline constexpr uint32_t kTypeShort = 3;
inline constexpr uint32_t kTypeLong = 4;
inline constexpr uint32_t kTypeRational = 5;
inline constexpr uint32_t kTypeUndefined = 7;
inline constexpr uint32_t kTypeSignedRational = 10;
inline constexpr uint32_t kTypeIfd = 13;

// Image directory.
inline constexpr uint32_t kTagNewSubfileType = 254;
inline constexpr uint32_t kTagImageWidth = 256;
inline constexpr uint32_t kTagImageLength = 257;
inline constexpr uint32_t kTagBitsPerSample = 258;
inline constexpr uint32_t kTagCompression = 259;
inline constexpr uint32_t kTagPhotometricInterpretation = 262;
inline constexpr uint32_t kTagMake = 271; // a TIFF variant's first directory stores no tag below it
inline constexpr uint32_t kTagStripOffsets = 273;
inline constexpr uint32_t kTagOrientation = 274;
inline constexpr uint32_t kTagStripByteCounts = 279;
inline constexpr uint32_t kTagXResolution = 282;
inline constexpr uint32_t kTagYResolution = 283;
inline constexpr uint32_t kTagResolutionUnit = 296;
inline constexpr uint32_t kTagTileWidth = 322;
inline constexpr uint32_t kTagTileLength = 323;
inline constexpr uint32_t kTagTileOffsets = 324;
inline constexpr uint32_t kTagTileByteCounts = 325;
inline constexpr uint32_t kTagSubDirectories = 330;
inline constexpr uint32_t kTagJpegThumbnailOffset = 513;
inline constexpr uint32_t kTagJpegThumbnailLength = 514;
inline constexpr uint32_t kTagYCbCrPositioning = 531;
inline constexpr uint32_t kTagXmp = 700;
inline constexpr uint32_t kTagCfaRepeatPatternSize = 33421;
inline constexpr uint32_t kTagCfaPattern = 33422;
inline constexpr uint32_t kTagIptc = 33723;
inline constexpr uint32_t kTagImageResources = 34377;
inline constexpr uint32_t kTagExifPointer = 34665;
inline constexpr uint32_t kTagIccProfile = 34675;
inline constexpr uint32_t kTagGpsPointer = 34853;
inline constexpr uint32_t kTagImageSourceData = 37724;
inline constexpr uint32_t kTagDngPrivateData = 50740;

// EXIF directory.
inline constexpr uint32_t kTagExifVersion = 36864;
inline constexpr uint32_t kTagDateTimeDigitized = 36868;
inline constexpr uint32_t kTagOffsetTime = 36880;
inline constexpr uint32_t kTagOffsetTimeOriginal = 36881;
inline constexpr uint32_t kTagOffsetTimeDigitized = 36882;
inline constexpr uint32_t kTagComponentsConfiguration = 37121;
inline constexpr uint32_t kTagMakerNote = 37500;
inline constexpr uint32_t kTagUserComment = 37510;
inline constexpr uint32_t kTagFlashpixVersion = 40960;
inline constexpr uint32_t kTagColorSpace = 40961;
inline constexpr uint32_t kTagPixelXDimension = 40962;
inline constexpr uint32_t kTagPixelYDimension = 40963;
inline constexpr uint32_t kTagInteroperabilityPointer = 40965;
inline constexpr uint32_t kTagLensModel = 42036;

// A raw maker's private block: where its image lies, its length, its key and its directories.
inline constexpr uint32_t kTagRawBlockOffset = 29184;
inline constexpr uint32_t kTagRawBlockLength = 29185;
inline constexpr uint32_t kTagRawBlockKey = 29217;
inline constexpr uint32_t kTagRawBlockDirectory = 29249;
// The raw block of a RAF file.
inline constexpr uint32_t kTagRafDirectory = 61440;
inline constexpr uint32_t kTagRafRawWidth = 61441;
inline constexpr uint32_t kTagRafRawHeight = 61442;
inline constexpr uint32_t kTagRafBitsPerSample = 61443;
inline constexpr uint32_t kTagRafDataShift = 61447; // moves the image's start forward, shortening it
inline constexpr uint32_t kTagRafWhiteBalance = 61454;

// Tags whose numbers only mean this inside their own directories.
inline constexpr uint32_t kTagGpsLatitudeRef = 1;
inline constexpr uint32_t kTagGpsLongitudeRef = 3;
inline constexpr uint32_t kTagInteroperabilityIndex = 1;

} // namespace oru::metadata
