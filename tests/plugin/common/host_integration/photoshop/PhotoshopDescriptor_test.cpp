/*
 * Checks that values written into the host's descriptor come back through the reader, and that
 * missing, mistyped or damaged entries give a defined answer. Each test builds a HostFixture,
 * whose core plays the host and holds the descriptor, and takes its readers and writers from the
 * fixture's filter record. A writer lives in an inner scope, so it is gone before the host's
 * descriptor is inspected. A reader is let go before live handles are counted, so that a handle it
 * kept would show.
 */
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"

#include <gtest/gtest.h>

#include <memory>

#include "plugin/common/host_integration/HostFixture.h"
#include "text/Encode.h"
#include "util/AssertionRecorder.h"

namespace oru::test {
namespace {

using hostapp::DescriptorEntry;
using photoshop::PhotoshopDescriptorReader;
using photoshop::PhotoshopDescriptorWriter;
using text::FastString;

const std::uint32_t kRes = host::fourCC("dRes");
const std::uint32_t kConf = host::fourCC("conf");
const std::uint32_t kName = host::fourCC("name");

TEST(PhotoshopDescriptor, WrittenValuesReadBackWithOneReader)
{
    HostFixture f(64, 64, 1);
    // The host starts with an older value of 1 under the same key. Four entries after four writes,
    // with 5104 under this key, show that the writer starts a new descriptor instead of adding to
    // the old one.
    f.core->setDescriptor({DescriptorEntry::integer(kRes, 1)});
    {
        std::unique_ptr<PhotoshopDescriptorWriter> w(f.record->createDescriptorWriter());
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->writeInteger(kRes, 5104));
        EXPECT_TRUE(w->writeEncodedText(kConf, FastString("ab")));
        EXPECT_TRUE(w->writeText(kName, FastString("Sky (TVL 2)")));
        EXPECT_TRUE(w->writeFloat(host::fourCC("amnt"), 0.5));
    }
    const std::vector<DescriptorEntry> stored = f.core->descriptor();
    ASSERT_EQ(stored.size(), 4u);
    // The filter state travels as Base64 only: "ab" and its zero.
    EXPECT_EQ(stored[1].asText(), "YWIA");
    EXPECT_EQ(stored[2].asText(), std::string("Sky (TVL 2)\0", 12));

    std::unique_ptr<PhotoshopDescriptorReader> r(f.record->createDescriptorReader());
    std::int32_t res = 0;
    EXPECT_TRUE(r->readInteger(kRes, res));
    EXPECT_EQ(res, 5104);
    bool found = false;
    EXPECT_EQ(r->readEncodedText(kConf, &found), "ab");
    EXPECT_TRUE(found);
    EXPECT_EQ(r->readText(kName), "Sky (TVL 2)");
    EXPECT_TRUE(r->hasKey(kConf));
    EXPECT_FALSE(r->hasKey(host::fourCC("favF")));
    std::vector<std::uint8_t> data;
    EXPECT_EQ(r->readEncodedData(kConf, data), 0);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{'a', 'b', 0}));
    r.reset();
    EXPECT_EQ(f.core->liveHandles(), 1u); // the descriptor itself
}

TEST(PhotoshopDescriptor, ValueFormsAndWrongTypes)
{
    HostFixture f(64, 64, 1);
    // The same name with and without a stored final zero must read alike: nine bytes and eight
    // bytes both give the eight letters.
    f.core->setDescriptor({DescriptorEntry::text(host::fourCC("favF"), std::string("Portrait\0", 9)),
                           DescriptorEntry::text(host::fourCC("favR"), "Portrait"),
                           DescriptorEntry::text(host::fourCC("empt"), ""),
                           DescriptorEntry::text(kConf, "not*base64"), DescriptorEntry::integer(kRes, 3)});
    std::unique_ptr<PhotoshopDescriptorReader> r(f.record->createDescriptorReader());
    EXPECT_EQ(r->readText(host::fourCC("favF")), "Portrait");
    EXPECT_EQ(r->readText(host::fourCC("favR")), "Portrait");
    EXPECT_EQ(r->readText(host::fourCC("empt")), "");
    EXPECT_EQ(r->readText(kRes), "");
    AssertionRecorder asserts;
    std::int32_t v = 0;
    EXPECT_FALSE(r->readInteger(host::fourCC("favF"), v));
    EXPECT_EQ(asserts.countOf("\"0\""), 1u);
    // The found flag tells only that the key exists: it is true here although the Base64 cannot be
    // decoded and the text comes back empty.
    bool found = false;
    EXPECT_EQ(r->readEncodedText(kConf, &found), "");
    EXPECT_TRUE(found);
    // The 9 is a marker. Damaged Base64 returns an error and a missing key returns 0, and neither
    // touches the caller's buffer, so a result of 0 alone does not prove that data was read.
    std::vector<std::uint8_t> data{9};
    EXPECT_EQ(r->readEncodedData(kConf, data), photoshop::kErrorParm);
    EXPECT_EQ(r->readEncodedData(host::fourCC("none"), data), 0);
    EXPECT_EQ(data, std::vector<std::uint8_t>{9});
    r.reset();
    EXPECT_EQ(f.core->liveHandles(), 1u);
}

TEST(PhotoshopDescriptor, AWholeEncodedTextTellsMissingFromDamaged)
{
    using EncodedText = PhotoshopDescriptorReader::EncodedText;
    HostFixture f(64, 64, 1);
    // The length is given because the text holds a zero in the middle; the literal alone would end
    // after the a.
    const std::string inner("a\0b\0\0", 5);
    f.core->setDescriptor({DescriptorEntry::text(kConf, "not*base64"), DescriptorEntry::integer(kRes, 3),
                           DescriptorEntry::text(kName, text::base64Encode(inner.data(), inner.size()).toStdString()),
                           DescriptorEntry::text(host::fourCC("empt"), "")});
    std::unique_ptr<PhotoshopDescriptorReader> r(f.record->createDescriptorReader());
    // Starts non-empty to show that a missing key clears the output instead of leaving the
    // caller's old text.
    FastString text("left over");
    EXPECT_EQ(r->readEncodedTextWhole(host::fourCC("none"), text), EncodedText::Missing);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(r->readEncodedTextWhole(kConf, text), EncodedText::Damaged);
    EXPECT_EQ(r->readEncodedTextWhole(kRes, text), EncodedText::Damaged);
    EXPECT_EQ(r->readEncodedTextWhole(host::fourCC("empt"), text), EncodedText::Read);
    EXPECT_TRUE(text.empty());
    // The final zeros go; a zero inside stays, for the XML reader to refuse.
    EXPECT_EQ(r->readEncodedTextWhole(kName, text), EncodedText::Read);
    EXPECT_EQ(text.toStdString(), std::string("a\0b", 3));
}

TEST(PhotoshopDescriptor, MissingProceduresAndBrokenDescriptorsAreHarmless)
{
    HostFixture f(64, 64, 1);
    host::PIDescriptorParameters* params = f.core->record()->descriptorParameters;
    // A writer whose host gives no write procedures writes nothing and calls nothing.
    host::WriteDescriptorProcs* procs = params->writeDescriptorProcs;
    params->writeDescriptorProcs = nullptr;
    {
        std::unique_ptr<PhotoshopDescriptorWriter> w(f.record->createDescriptorWriter());
        EXPECT_FALSE(w->writeInteger(kRes, 1));
        EXPECT_FALSE(w->writeFloat(kRes, 1.0));
        EXPECT_FALSE(w->writeText(kName, FastString("x")));
    }
    params->writeDescriptorProcs = procs;

    // A descriptor whose entry claims more bytes than it holds is no descriptor.
    EXPECT_FALSE(f.core->setDescriptorBytes({'g', 'n', 'o', 'l', 'l', 'o', 'n', 'g', 200, 0, 0, 0, 1}));
    std::unique_ptr<PhotoshopDescriptorReader> r(f.record->createDescriptorReader());
    EXPECT_EQ(r->readInteger(kRes), 0);

    // With no descriptor parameters there is nothing to read or write, so both factories return
    // null, and the dialog is shown by default. Play info of 0, once the parameters are back,
    // turns the dialog off.
    f.core->record()->descriptorParameters = nullptr;
    EXPECT_EQ(f.record->createDescriptorReader(), nullptr);
    EXPECT_EQ(f.record->createDescriptorWriter(), nullptr);
    EXPECT_TRUE(f.record->shouldShowDialog());
    f.core->record()->descriptorParameters = params;
    f.core->setPlayInfo(0);
    EXPECT_FALSE(f.record->shouldShowDialog());
}

TEST(PhotoshopDescriptor, DiscardKeepsTheHostsDescriptor)
{
    HostFixture f(64, 64, 1);
    f.core->setDescriptor({DescriptorEntry::integer(kRes, 2)});
    {
        std::unique_ptr<PhotoshopDescriptorWriter> w(f.record->createDescriptorWriter());
        w->writeInteger(kRes, 5100);
        // Discard drops the pending 5100: the host still holds its single entry of 2 after the
        // writer is gone.
        w->discard();
    }
    ASSERT_EQ(f.core->descriptor().size(), 1u);
    EXPECT_EQ(f.core->descriptor()[0].asInteger(), 2);
    {
        std::unique_ptr<PhotoshopDescriptorWriter> w(f.record->createDescriptorWriter());
        w->writeInteger(kRes, 5100);
        // Reset forgets what was written so far but leaves the writer usable: the stored result
        // begins with 5102 and has two entries, not three.
        w->reset();
        w->writeInteger(kRes, 5102);
        // Two rows of 8 bytes, each holding two 3-byte pixels and 2 padding bytes. The decoded
        // form is the text 2:2: followed by the 12 colour bytes, 16 in all, so the padding must
        // not be copied.
        const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        EXPECT_TRUE(w->writeImage(host::fourCC("thmb"), rgb, 2, 2, 8));
    }
    const auto stored = f.core->descriptor();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].asInteger(), 5102);
    FastString decoded;
    ASSERT_TRUE(text::base64DecodeToString(FastString(stored[1].asText()), decoded));
    EXPECT_EQ(decoded.toStdString(), std::string("2:2:\1\2\3\4\5\6\7\10\11\12\13\14", 16));
}

} // namespace
} // namespace oru::test
