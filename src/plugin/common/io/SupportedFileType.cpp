/*
 * Accepts a photometric interpretation text when a table entry has the same text and its query on
 * the given types answers true. The entries hold member function pointers to virtual functions, so
 * the override of the actual type decides.
 */
#include "plugin/common/io/SupportedFileType.h"

#include "debug/Log.h"

namespace oru::plugin_common {

bool isSupportedPhotometricInterpretation(const SupportedFileType& types, const text::FastString& value)
{
    using Query = bool (SupportedFileType::*)() const;
    struct Entry
    {
        const char* value;
        Query query;
    };
    static const Entry entries[] = {
        {"0", &SupportedFileType::supportsWhiteIsZero},
        {"1", &SupportedFileType::supportsBlackIsZero},
        {"2", &SupportedFileType::supportsRgb},
        {"3", &SupportedFileType::supportsPalette},
        {"5", &SupportedFileType::supportsSeparated},
        {"6", &SupportedFileType::supportsYCbCr},
        {"8", &SupportedFileType::supportsCieLab},
        {"9", &SupportedFileType::supportsIccLab},
        {"10", &SupportedFileType::supportsItuLab},
        {"32803", &SupportedFileType::supportsColorFilterArray},
        {"34892", &SupportedFileType::supportsLinearRaw},
        {"32844", &SupportedFileType::supportsLogL},
        {"32845", &SupportedFileType::supportsLogLuv},
    };
    // With BaseSupportedFileType, "6" matches an entry whose query is true and is accepted; "3"
    // has an entry too, but its query is false, so it ends in the log line just like the unlisted
    // "7".
    for (const Entry& e : entries)
        if ((types.*e.query)() && value == e.value)
            return true;
    ORU_LOG(debug::LogDebug, "Unknown data representation: %*") % value;
    return false;
}

} // namespace oru::plugin_common
