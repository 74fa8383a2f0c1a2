// A photographer's metadata through the conversion program: small inputs made here, tagged by
// exiftool the way cameras and photo managers tag them, converted to each output format and read
// back by exiftool, which also validates every output.

#include <gtest/gtest.h>

#include <unistd.h>

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/ProgramRun.h"

namespace {

using namespace oru;
using e2e::fs::path;

const std::string kProgram = ORU_CONVERT_FILE;
const std::string kExiftool = ORU_EXIFTOOL;

// Every form of the value that the output holds must read `value`, and at least one must be there.
struct Expect
{
    std::vector<const char*> forms;
    std::string value;
};

struct MetadataCase
{
    const char* what;
    std::vector<std::string> tags; // exiftool assignments written onto the input
    const char* xmpPacket;         // a raw packet written as the input's XMP, or null
    std::vector<Expect> expect;
};

// A packet the XMP toolkit refuses: a property given twice as an attribute and twice as an element.
const char* const kRepeatedXmp =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:aux=\"http://ns.adobe.com/exif/1.0/aux/\"\n"
    "    xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\"\n"
    "    xmp:Rating=\"4\" xmp:Label=\"Red\" aux:SerialNumber=\"BHX212345\" aux:Lens=\"12-40mm F2.8\"\n"
    "    photoshop:DateCreated=\"2024-05-06T07:08:09\" xmp:Rating=\"1\">\n"
    "   <xmp:Nickname>first</xmp:Nickname>\n"
    "   <xmp:Nickname>second</xmp:Nickname>\n"
    "   <photoshop:Headline>bad &amp value</photoshop:Headline>\n"
    "  </rdf:Description>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>\n";

const MetadataCase kCases[] = {
    {"caption, by-line and keywords beside a camera's placeholder and a blank artist",
     {"-EXIF:ImageDescription=OLYMPUS DIGITAL CAMERA", "-EXIF:Artist= ", "-IPTC:Caption-Abstract=A kite over the dunes",
      "-IPTC:By-line=Jane Doe", "-IPTC:Keywords=alpha", "-IPTC:Keywords=beta", "-IPTC:Keywords=gamma"},
     nullptr,
     {{{"XMP-dc:Description", "IFD0:ImageDescription", "IPTC:Caption-Abstract"}, "A kite over the dunes"},
      {{"XMP-dc:Creator", "IFD0:Artist", "IPTC:By-line"}, "Jane Doe"},
      {{"XMP-dc:Subject", "IPTC:Keywords"}, "alpha, beta, gamma"}}},
    {"capture dates with their offsets, flash on but not fired, version tags",
     {"-EXIF:Make=Olympus", "-EXIF:Model=E-M5", "-EXIF:DateTimeOriginal=2024:05:06 07:08:09",
      "-EXIF:CreateDate=2024:05:06 07:08:10", "-EXIF:OffsetTime=+02:00", "-EXIF:OffsetTimeOriginal=+02:00",
      "-EXIF:OffsetTimeDigitized=+02:00", "-EXIF:Flash#=8", "-EXIF:ExifVersion=0231", "-EXIF:FlashpixVersion=0100"},
     nullptr,
     {{{"IFD0:Make", "XMP-tiff:Make"}, "Olympus"},
      {{"ExifIFD:DateTimeOriginal", "XMP-exif:DateTimeOriginal"}, "2024:05:06 07:08:09"},
      {{"ExifIFD:CreateDate", "XMP-xmp:CreateDate"}, "2024:05:06 07:08:10"},
      {{"ExifIFD:OffsetTimeOriginal", "Composite:SubSecDateTimeOriginal", "XMP-exif:DateTimeOriginal"}, "+02:00"},
      {{"ExifIFD:OffsetTimeDigitized", "Composite:SubSecCreateDate", "XMP-xmp:CreateDate"}, "+02:00"},
      {{"ExifIFD:Flash", "Composite:Flash"}, "8"},
      {{"ExifIFD:ExifVersion", "XMP-exif:ExifVersion"}, "0231"},
      {{"ExifIFD:FlashpixVersion", "XMP-exif:FlashpixVersion"}, "0100"}}},
    {"an XMP packet that repeats properties",
     {"-EXIF:Make=Olympus"},
     kRepeatedXmp,
     {{{"XMP-xmp:Rating"}, "4"},
      {{"XMP-xmp:Label"}, "Red"},
      {{"XMP-aux:SerialNumber", "ExifIFD:SerialNumber"}, "BHX212345"},
      {{"XMP-aux:Lens"}, "12-40mm F2.8"},
      {{"XMP-photoshop:DateCreated", "Composite:DateTimeCreated", "IPTC:DateCreated"}, "2024:05:06"},
      {{"XMP-xmp:Nickname"}, "first"},
      {{"IFD0:Make", "XMP-tiff:Make"}, "Olympus"}}},
};

// A value matches when it is the expected text or, for dates, starts with it (an offset or
// sub-seconds may follow); an offset is matched at the end of a composite date.
bool matches(const std::string& form, const std::string& got, const std::string& want)
{
    if (got == want)
        return true;
    if (want[0] == '+' || want[0] == '-')
        return got.size() > want.size() && got.compare(got.size() - want.size(), want.size(), want) == 0;
    return form.find("Date") != std::string::npos && got.rfind(want, 0) == 0;
}

// One case on one input kind per test: the runs spread over the test run's processes.
class ConvertFileMetadata : public ::testing::TestWithParam<std::tuple<int, const char*>>
{
protected:
    void SetUp() override
    {
        if (kExiftool.empty())
            GTEST_SKIP() << "exiftool is not installed (Debian package libimage-exiftool-perl)";
        _dir = e2e::fs::temp_directory_path() / ("oru-e2e-metadata-" + std::to_string(getpid()));
        e2e::fs::create_directories(_dir);
    }
    void TearDown() override
    {
        if (!_dir.empty())
            e2e::fs::remove_all(_dir);
    }

    // The input of a case: a gradient saved as `name`, tagged by exiftool.
    std::string makeInput(const MetadataCase& c, const std::string& name)
    {
        const std::string in = (_dir / name).string();
        EXPECT_TRUE(e2e::writeGradient(in, 48, 32, imaging::PfRGB8)) << name;
        // A photographer's file states its resolution.
        std::vector<std::string> args{kExiftool,           "-q", "-m", "-overwrite_original", "-IFD0:XResolution=300",
                                      "-IFD0:YResolution=300", "-IFD0:ResolutionUnit=inches"};
        args.insert(args.end(), c.tags.begin(), c.tags.end());
        if (c.xmpPacket) {
            const path packet = _dir / "packet.xmp";
            std::ofstream(packet, std::ios::binary) << c.xmpPacket;
            args.push_back("-XMP<=" + packet.string());
        }
        args.push_back(in);
        const e2e::RunResult r = e2e::run(args, _dir);
        EXPECT_EQ(r.status, 0) << r.err;
        return in;
    }

    path _dir;
};

TEST_P(ConvertFileMetadata, EveryValueSurvivesIntoEveryFormatAndValidates)
{
    const MetadataCase& c = kCases[std::get<0>(GetParam())];
    const char* inputName = std::get<1>(GetParam());
    const std::string in = makeInput(c, inputName);
    for (const char* outputName : {"out.jpg", "out.tif", "out.png"}) {
        SCOPED_TRACE(std::string(c.what) + ": " + inputName + " -> " + outputName);
        const std::string out = (_dir / outputName).string();
        const e2e::RunResult r = e2e::run({kProgram, in, out}, _dir);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto tags = e2e::exiftoolTags(kExiftool, out, _dir);
        for (const Expect& e : c.expect) {
            int found = 0;
            for (const char* form : e.forms) {
                auto it = tags.find(form);
                if (it == tags.end())
                    continue;
                ++found;
                EXPECT_TRUE(matches(form, it->second, e.value))
                    << form << " is '" << it->second << "', not '" << e.value << "'";
            }
            EXPECT_GT(found, 0) << "none of the forms of '" << e.value << "' is in the output, "
                                << "first form " << e.forms[0];
        }
        // Valid: no error and no warning beyond exiftool's minor ones (the XMP toolkit
        // writes an IPTC time without its zone when the photograph gave none).
        const e2e::RunResult v = e2e::run({kExiftool, "-validate", "-warning", "-error", "-a", out}, _dir);
        const size_t at = v.out.find("Validate                        : ");
        const std::string verdict = at == std::string::npos ? "" : v.out.substr(at + 34, v.out.find('\n', at) - at - 34);
        const bool valid = verdict == "OK" || verdict == "1 Warning (minor)" ||
                           (verdict.find("Error") == std::string::npos &&
                            verdict.find(" Warnings (all minor)") != std::string::npos);
        EXPECT_TRUE(valid) << v.out;
    }
}

INSTANTIATE_TEST_SUITE_P(CasesAndInputs, ConvertFileMetadata,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))),
                                            ::testing::Values("in.jpg", "in.tif")));

} // namespace
