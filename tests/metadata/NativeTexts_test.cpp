#include "metadata/NativeTexts.h"

#include "imgio/Metadata.h"
#include "metadata/MetaDataParser.h"
#include "metadata/MetadataFixtures.h"
#include "util/Md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace native_texts_test {

using namespace oru;
using oru::test::Bytes;
using oru::test::readAll;
using oru::test::TiffBuilder;
using oru::imgio::Metadata;

namespace {

Bytes iptcRecord(const std::string& headline, const std::string& city)
{
    Bytes r(true);
    r.u8s({0x1C, 2, 105}).u16(uint32_t(headline.size())).text(headline);
    r.u8s({0x1C, 2, 90}).u16(uint32_t(city.size())).text(city);
    return r;
}

// The record's digest among a file's image resources, with the record itself in a JPEG's, as the
// toolkit writes them (a TIFF holds the record in a tag of its own).
Bytes resources(const Bytes& record, bool withRecord)
{
    const util::Md5Digest d = util::bufferMd5(record.data().data(), int32_t(record.size()));
    Bytes r(true);
    if (withRecord) {
        r.text("8BIM").u16(0x0404).u16(0).u32(uint32_t(record.size())).append(record.data());
        if (record.size() % 2)
            r.u8(0);
    }
    r.text("8BIM").u16(0x0425).u16(0).u32(16).append(std::vector<uint8_t>(d.bytes, d.bytes + 16));
    return r;
}

} // namespace

// The toolkit writes a file's EXIF and IPTC texts from its XMP, which holds them without their control
// characters: those it wrote so go back as they were read, and the record's digest with them. A text
// the blocks hold otherwise (written by someone else, or cut) stays as it is, and is not named kept.
TEST(NativeTexts, TextsXmpTookWithoutTheirBytesGoBackIntoTheBlocks)
{
    Metadata m;
    m.set(text::FastString("tiff:Make"), text::FastString("\x1E"
                                                          "Acme"));
    m.set(text::FastString("tiff:Model"), text::FastString("Cam\x1F"
                                                           "One"));
    m.set(text::FastString("photoshop:Headline"), text::FastString("\x1E"
                                                                   "Head"));
    m.set(text::FastString("photoshop:City"), text::FastString("Bad\x1F"
                                                               "Town"));
    m.set(text::FastString("xmp:Rating"), text::FastString("4"));
    const std::vector<metadata::NativeText> texts = metadata::textsXmpCannotCarry(m.values());
    ASSERT_EQ(texts.size(), 4u);

    // As the toolkit left them: Make and Headline without their bytes, Model and City another text.
    const Bytes record = iptcRecord("Head", "Elsewhere");
    auto exifOf = [](bool big) {
        TiffBuilder t(big);
        t.directory({{271, 2, 5, TiffBuilder::ascii("Acme")}, {272, 2, 6, TiffBuilder::ascii("Other")}});
        return t;
    };
    TiffBuilder jpegExif = exifOf(true);
    Bytes exifPayload(true);
    exifPayload.text("Exif").zeros(2).append(jpegExif.bytes().data());
    Bytes psPayload(true);
    psPayload.text("Photoshop 3.0").u8(0).append(resources(record, true).data());
    Bytes jpeg(true);
    jpeg.u16(0xFFD8)
        .append(oru::test::jpegSegment(0xFFE1, exifPayload.data()).data())
        .append(oru::test::jpegSegment(0xFFED, psPayload.data()).data())
        .u16(0xFFDA)
        .u16(2)
        .zeros(8)
        .u16(0xFFD9);

    TiffBuilder tiff(false);
    const Bytes ps = resources(record, false);
    tiff.directory({{271, 2, 5, TiffBuilder::ascii("Acme")},
                    {272, 2, 6, TiffBuilder::ascii("Other")},
                    {33723, 7, uint32_t(record.size()), record.data()},
                    {34377, 7, uint32_t(ps.size()), ps.data()}});

    for (const auto& [name, bytes] : {std::pair<const char*, std::vector<uint8_t>>{"native.jpg", jpeg.data()},
                                      {"native.tif", tiff.bytes().data()}}) {
        SCOPED_TRACE(name);
        char folder[] = "/tmp/oru_native_XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        const std::string path = std::string(folder) + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

        std::set<std::string> kept;
        ASSERT_TRUE(metadata::restoreNativeTexts(path, texts, kept));
        EXPECT_EQ(kept, (std::set<std::string>{"photoshop:Headline", "tiff:Make"}));

        const std::string written = readAll(path);
        metadata::MetaDataParser back;
        ASSERT_EQ(back.parseMemory(written.data(), written.size()), 0);
        std::string make, model, headline, city;
        back.value("tiff:Make", make);
        back.value("tiff:Model", model);
        back.value("photoshop:Headline", headline);
        back.value("photoshop:City", city);
        EXPECT_EQ(make, "\x1E"
                        "Acme");
        EXPECT_EQ(model, "Other");
        EXPECT_EQ(headline, "\x1E"
                            "Head");
        EXPECT_EQ(city, "Elsewhere");
        // The digest is the restored record's.
        const Bytes restored = iptcRecord("\x1E"
                                          "Head",
                                          "Elsewhere");
        const util::Md5Digest d = util::bufferMd5(restored.data().data(), int32_t(restored.size()));
        EXPECT_NE(written.find(std::string(reinterpret_cast<const char*>(d.bytes), 16)), std::string::npos);

        // Put back once, a second time it finds them as they were.
        kept.clear();
        ASSERT_TRUE(metadata::restoreNativeTexts(path, texts, kept));
        EXPECT_EQ(readAll(path), written);
        EXPECT_EQ(kept, (std::set<std::string>{"photoshop:Headline", "tiff:Make"}));
        std::remove(path.c_str());
        rmdir(folder);
    }
}

} // namespace native_texts_test
