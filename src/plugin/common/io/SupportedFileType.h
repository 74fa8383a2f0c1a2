#pragma once
// Which colour representations of an image file the stand-alone application accepts, one query per
// value of the TIFF photometric interpretation ("tiff:PhotometricInterpretation" in the metadata).

#include "text/FastString.h"

namespace oru::plugin_common {

class SupportedFileType
{
public:
    virtual ~SupportedFileType() = default;

    virtual bool supportsWhiteIsZero() const = 0;      // "0"
    virtual bool supportsBlackIsZero() const = 0;      // "1"
    virtual bool supportsRgb() const = 0;              // "2"
    virtual bool supportsPalette() const = 0;          // "3"
    virtual bool supportsYCbCr() const = 0;            // "6"
    virtual bool supportsSeparated() const = 0;        // "5"
    virtual bool supportsCieLab() const = 0;           // "8"
    virtual bool supportsIccLab() const = 0;           // "9"
    virtual bool supportsItuLab() const = 0;           // "10"
    virtual bool supportsColorFilterArray() const = 0; // "32803"
    virtual bool supportsLinearRaw() const = 0;        // "34892"
    virtual bool supportsLogL() const = 0;             // "32844"
    virtual bool supportsLogLuv() const = 0;           // "32845"
    // Not consulted by anything.
    virtual bool additionalQuery1() const = 0;
    virtual bool additionalQuery2() const = 0;
    virtual bool additionalQuery3() const = 0;
};

// RGB and YCbCr.
class BaseSupportedFileType : public SupportedFileType
{
public:
    bool supportsWhiteIsZero() const override { return false; }
    bool supportsBlackIsZero() const override { return false; }
    bool supportsRgb() const override { return true; }
    bool supportsPalette() const override { return false; }
    bool supportsYCbCr() const override { return true; }
    bool supportsSeparated() const override { return false; }
    bool supportsCieLab() const override { return false; }
    bool supportsIccLab() const override { return false; }
    bool supportsItuLab() const override { return false; }
    bool supportsColorFilterArray() const override { return false; }
    bool supportsLinearRaw() const override { return false; }
    bool supportsLogL() const override { return false; }
    bool supportsLogLuv() const override { return false; }
    bool additionalQuery1() const override { return true; }
    bool additionalQuery2() const override { return true; }
    bool additionalQuery3() const override { return false; }
};

// The check of the file utilities: the photometric interpretation text, compared byte for byte with
// each supported value ("02" and " 2" match nothing). A refusal logs "Unknown data representation".
bool isSupportedPhotometricInterpretation(const SupportedFileType& types, const text::FastString& value);

} // namespace oru::plugin_common
