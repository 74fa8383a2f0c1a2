/*
 * Chooses a colour profile from parsed image metadata and builds it through one process-wide,
 * replaceable opener. A lookup reads that opener once, then hands it either the embedded profile
 * bytes or a built-in choice derived from EXIF text. The opener pointer is the only state shared
 * between calls.
 */
#include "imgio/ProfileLookup.h"

#include "debug/Log.h"
#include "icc/ColorProfile.h"
#include "metadata/MetaDataParser.h"

#include <atomic>
#include <vector>

namespace oru::imgio {

namespace {

// Little CMS profiles: what reads use unless another opener is installed.
class IccProfileOpener : public IProfileOpener
{
public:
    ColorProfilePtr fromMemoryChecked(const uint8_t* bytes, uint64_t length) override
    {
        return util::constPointerCast<icc::ColorProfile>(
            icc::ColorProfile::createFromMemory(bytes, static_cast<std::size_t>(length)));
    }
    ColorProfilePtr fromStandard(BuiltInProfile which) override
    {
        return util::constPointerCast<icc::ColorProfile>(icc::ColorProfile::createFromStandard(
            which == BuiltInProfile::SRGB ? icc::SRGB : icc::ADOBE_RGB_1998));
    }
};

IccProfileOpener g_iccOpener;
// Only the pointer is atomic: an installed opener must outlive every lookup that has already
// loaded it.
std::atomic<IProfileOpener*> g_opener{&g_iccOpener};

} // namespace

void setProfileOpener(IProfileOpener* opener) { g_opener.store(opener ? opener : &g_iccOpener); }
IProfileOpener* profileOpener() { return g_opener.load(); }

ColorProfilePtr getProfileFromMetadata(const metadata::MetaDataParser& parser)
{
    IProfileOpener* opener = profileOpener();
    uint64_t n = parser.iccProfileSize();
    // Embedded bytes settle the lookup: if the opener throws on them, the exception reaches the
    // caller and the EXIF tags are not tried.
    if (n > 0)
    {
        std::vector<uint8_t> bytes(n);
        parser.copyIccProfile(bytes.data(), n);
        return opener ? opener->fromMemoryChecked(bytes.data(), n) : ColorProfilePtr();
    }
    const metadata::PropertyMap& props = parser.properties();
    auto builtIn = [opener](BuiltInProfile which) { return opener ? opener->fromStandard(which) : ColorProfilePtr(); };
    // A missing property and one of another kind both give an empty string, which matches no code
    // below.
    auto textOf = [&props](const char* name) {
        const auto it = props.find(name);
        return it == props.end() || it->second.kind != metadata::ValueKind::Text ? std::string()
                                                                                 : it->second.text;
    };
    // The index outranks the colour space: "R03" with a colour space of "1" gives the
    // Adobe-compatible profile, not sRGB.
    const std::string index = textOf("exif:InteroperabilityIndex");
    if (index == "R03")
        return builtIn(BuiltInProfile::AdobeRgbCompatible);
    if (index == "R98" || index == "THM")
        return builtIn(BuiltInProfile::SRGB);
    const std::string space = textOf("exif:ColorSpace");
    if (space == "1")
        return builtIn(BuiltInProfile::SRGB);
    if (space == "2")
        return builtIn(BuiltInProfile::AdobeRgbCompatible);
    // This property only triggers a log line; the result stays empty.
    if (props.count("photoshop:ICCProfile"))
        ORU_LOG(4, "Photoshop xmp has ICCProfile info but embedded profile wasremoved");
    return ColorProfilePtr();
}

} // namespace oru::imgio
