/*
 * Feeds properties to a MetaData store and checks the text that comes back. Values go in as raw
 * tag bytes through addTagValue, or as ready text components through addValue, and are read back
 * with getValue and hasValue. A store carries state from call to call: sub-seconds, zones and GPS
 * date stamps join a value already held, so many tests depend on the order of their calls, and a
 * fresh MetaData starts each independent case. What the store could not keep is mostly checked
 * through gpsLost, cuts and unreadable, while the adding call itself still returns 0.
 */
#include "metadata/MetaData.h"

#include "metadata/MetadataFixtures.h"

#include <gtest/gtest.h>

using namespace oru::metadata;
using oru::binary_parse::ByteArrayCursor;
using oru::test::Bytes;

namespace {

// A property the store lacks reads as an empty string here, because the result of getValue is not
// passed on. Where a test must tell an absent property from an empty one, it asks hasValue as
// well.
std::string valueOf(const MetaData& m, const std::string& name)
{
    std::string v;
    m.getValue(name, v);
    return v;
}

// The type is a TIFF field type: 1 byte, 2 ASCII, 3 short, 4 long, 5 rational, 7 undefined. The
// count is in units of that type, not in bytes, so three rationals have a count of 3 and take 24
// bytes, and an ASCII count includes the closing zero byte.
int addTag(MetaData& m, const std::string& name, const Bytes& b, int type, int count, int index = 0)
{
    ByteArrayCursor c(b.data().data(), b.size());
    return m.addTagValue(name, c, type, count, true, index);
}

// The numbers go in pairs, numerator then denominator, so a list needs an even length: {12, 1, 34,
// 1, 5630, 100} makes the three rationals 12, 34 and 56.30.
Bytes rationals(std::initializer_list<uint32_t> v)
{
    Bytes b(true);
    for (uint32_t x : v) b.u32(x);
    return b;
}

} // namespace

// The position is read once, from one place: the EXIF block's as it gives it, wherever in the file
// it comes (a TIFF's XMP packet comes first); an XMP packet's, in either of its forms, only where
// the block has none; both coordinates, each with its own reference, or neither and a word on it.
// A TIFF with both once got the packet's coordinates with the block's degrees as a list of numbers.
TEST(MetaData, TheGpsPositionIsReadWholeFromOnePlace)
{
    // One call of the store each: from the EXIF block (a reference, or three rationals) or from a
    // packet (a coordinate or a reference, whole).
    struct Step
    {
        const char* name;
        // A step fills one of the next three fields, and the loop below picks the kind of call by
        // the first that is not empty: reference, then rationals, then packet text. The three
        // small lambdas keep to this by leaving the other two empty.
        std::string exifRef;
        std::vector<uint32_t> exifRationals;
        std::string xmp;
    };
    auto exifRef = [](const char* name, const char* ref) { return Step{name, ref, {}, ""}; };
    auto exif = [](const char* name, std::vector<uint32_t> r) { return Step{name, "", std::move(r), ""}; };
    auto xmp = [](const char* name, const char* value) { return Step{name, "", {}, value}; };
    // 56 degrees, 9 minutes and 2158/100 seconds are 9 + 21.58/60 = 9.35967 minutes, hence
    // "56,9.35967N"; the longitude's 12 + 29.54/60 gives "10,12.49233E".
    const std::vector<Step> exifPosition = {
        exifRef("exif:GPSLatitudeRef", "N"), exif("exif:GPSLatitude", {56, 1, 9, 1, 2158, 100}),
        exifRef("exif:GPSLongitudeRef", "E"), exif("exif:GPSLongitude", {10, 1, 12, 1, 2954, 100})};
    // The first list is taken by value, so joining steps to exifPosition leaves it unchanged for
    // the cases that follow.
    auto then = [](std::vector<Step> a, const std::vector<Step>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        const char* latitude;
        const char* longitude;
        const char* lost; // "" when nothing
    };
    // Minutes that carry decimals stand without the seconds: 5124/100 gives 51.24000, although 30
    // seconds follow. Degrees in a packet are turned into minutes, 0.155995 * 60 = 9.35970, and a
    // minus sign becomes S or W, so -27.34044 reads "27,20.42640S". A packet's coordinate already
    // in degrees and minutes keeps its own digits, "31,53.553E" with three decimals. The damaged
    // latitude has two rationals in place of three.
    const Case cases[] = {
        {"the EXIF block's", exifPosition, "56,9.35967N", "10,12.49233E", ""},
        {"the EXIF block's, minutes with decimals",
         {exifRef("exif:GPSLatitudeRef", "S"), exif("exif:GPSLatitude", {48, 1, 5124, 100, 30, 1}),
          exifRef("exif:GPSLongitudeRef", "W"), exif("exif:GPSLongitude", {2, 1, 21, 1, 0, 1})},
         "48,51.24000S",
         "2,21.00000W",
         ""},
        {"a packet before the block with another place",
         then({xmp("exif:GPSLatitude", "27,20.42640S"), xmp("exif:GPSLongitude", "31,53.55300E")},
              exifPosition),
         "56,9.35967N", "10,12.49233E", ""},
        {"a packet's latitude alone before the block",
         then({xmp("exif:GPSLatitude", "27,20.42640S")}, exifPosition), "56,9.35967N", "10,12.49233E", ""},
        {"a packet's after the block", then(exifPosition, {xmp("exif:GPSLatitude", "27,20.42640S")}),
         "56,9.35967N", "10,12.49233E", ""},
        {"a packet's alone",
         {xmp("exif:GPSLatitude", "27,20.42640S"), xmp("exif:GPSLongitude", "31,53.553E")},
         "27,20.42640S",
         "31,53.553E",
         ""},
        {"a packet's in degrees with its references",
         {xmp("exif:GPSLatitude", "56.155995"), xmp("exif:GPSLatitudeRef", "N"),
          xmp("exif:GPSLongitude", "10.208205"), xmp("exif:GPSLongitudeRef", "E")},
         "56,9.35970N",
         "10,12.49230E",
         ""},
        {"a packet's in signed degrees",
         {xmp("exif:GPSLatitude", "-27.34044"), xmp("exif:GPSLongitude", "31.89255")},
         "27,20.42640S",
         "31,53.55300E",
         ""},
        {"a packet's latitude alone",
         {xmp("exif:GPSLatitude", "27,20.42640S")},
         "",
         "",
         "the GPS position of the XMP packet, as it has no longitude"},
        {"a packet's coordinate that is none",
         {xmp("exif:GPSLatitude", "north"), xmp("exif:GPSLongitude", "31,53.553E")},
         "",
         "",
         "the GPS position of the XMP packet, as it has no readable latitude"},
        {"a damaged block's longitude without its latitude",
         {exifRef("exif:GPSLatitudeRef", "N"), exif("exif:GPSLatitude", {56, 1, 9, 1}),
          exifRef("exif:GPSLongitudeRef", "E"), exif("exif:GPSLongitude", {10, 1, 12, 1, 2954, 100})},
         "",
         "",
         "the GPS position of the EXIF block, as it lacks its latitude"},
        {"a block's latitude without its own reference, beside a longitude with one",
         {exif("exif:GPSLatitude", {56, 1, 9, 1, 2158, 100}), exifRef("exif:GPSLongitudeRef", "E"),
          exif("exif:GPSLongitude", {10, 1, 12, 1, 2954, 100})},
         "",
         "",
         "the GPS position of the EXIF block, as it lacks the reference of its latitude"},
        {"a damaged block's half beside a packet's whole",
         then({xmp("exif:GPSLatitude", "27,20.42640S"), xmp("exif:GPSLongitude", "31,53.553E")},
              {exif("exif:GPSLongitude", {10, 1, 12, 1, 2954, 100}), exifRef("exif:GPSLongitudeRef", "E")}),
         "27,20.42640S", "31,53.553E",
         "the GPS position of the EXIF block, as it lacks its latitude (the XMP packet's position is kept)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaData m;
        for (const Step& step : c.steps) {
            if (!step.exifRef.empty())
                ASSERT_EQ(addTag(m, step.name, Bytes(true).text(step.exifRef).u8(0), 2, 2, 3), 0);
            else if (!step.exifRationals.empty()) {
                Bytes b(true);
                for (uint32_t x : step.exifRationals)
                    b.u32(x);
                // Two numbers make one rational, so the count is half the list. The damaged
                // latitude goes in with a count of 2 and must still return 0: an incomplete
                // coordinate does not stop the read, and it is reported only once the position is
                // finished.
                ASSERT_EQ(addTag(m, step.name, b, 5, int(step.exifRationals.size() / 2)), 0);
            } else
                ASSERT_EQ(m.addValue(step.name, step.xmp, 0, 1, true), 0);
        }
        // This has to follow the last step. Block and packet may come in either order, and a
        // reference may follow its coordinate, so only now can it be settled which source has a
        // whole position.
        m.finishGpsPosition();
        EXPECT_EQ(valueOf(m, "exif:GPSLatitude"), c.latitude);
        EXPECT_EQ(valueOf(m, "exif:GPSLongitude"), c.longitude);
        EXPECT_EQ(m.gpsLost(), c.lost);
        // A reference ends up as the letter closing its coordinate. It must not remain as a
        // property of its own, not even where the position was dropped.
        for (const char* ref : {"exif:GPSLatitudeRef", "exif:GPSLongitudeRef"})
            EXPECT_FALSE(m.hasValue(ref)) << ref;
    }
}

TEST(MetaData, GpsVersionTimeAndDateStamp)
{
    MetaData m;
    // The four bytes are numbers, not characters, and are joined with dots. Three bytes, as in the
    // next store, make no version and leave no property.
    addTag(m, "exif:GPSVersionID", Bytes(true).u8s({2, 2, 0, 0}), 1, 4);
    EXPECT_EQ(valueOf(m, "exif:GPSVersionID"), "2.2.0.0");
    MetaData three;
    addTag(three, "exif:GPSVersionID", Bytes(true).u8s({2, 2, 0}), 1, 3);
    EXPECT_FALSE(three.hasValue("exif:GPSVersionID"));

    // 5630/100 is 56.30 seconds; the closing zero of the fraction is dropped, which gives 56.3.
    addTag(m, "exif:GPSTimeStamp", rationals({12, 1, 34, 1, 5630, 100}), 5, 3);
    EXPECT_EQ(valueOf(m, "exif:GPSTimeStamp"), "12:34:56.3");
    // The date stamp gets no check under its own name: it goes in front of the time already
    // stored, its colons turned into dashes and a T between the two.
    addTag(m, "exif:GPSDateStamp", Bytes(true).text("2013:06:01").u8(0), 2, 11);
    EXPECT_EQ(valueOf(m, "exif:GPSTimeStamp"), "2013-06-01T12:34:56.3");

    // A fraction of a second stays, never rounded into the next second.
    for (const auto& [seconds, text] :
         {std::pair<uint32_t, const char*>{724, "14:27:07.24"}, {760, "14:27:07.6"}}) {
        // 724/100 is 7.24 and 760/100 is 7.6; the whole seconds are padded to two digits, while
        // the fraction keeps just the digits it needs.
        MetaData f;
        addTag(f, "exif:GPSTimeStamp", rationals({14, 1, 27, 1, seconds, 100}), 5, 3);
        EXPECT_EQ(valueOf(f, "exif:GPSTimeStamp"), text);
    }
}

TEST(MetaData, DatesAndSubSeconds)
{
    MetaData m;
    addTag(m, "exif:DateTimeOriginal", Bytes(true).text("2013:06:01 12:00:00").u8(0), 2, 20);
    // The digits are put after a decimal point as they stand, so "45" means .45 of a second and
    // "7" below means .7.
    addTag(m, "exif:SubSecTimeOriginal", Bytes(true).text("45").u8(0), 2, 3);
    EXPECT_EQ(valueOf(m, "exif:DateTimeOriginal"), "2013-06-01T12:00:00.45");

    // Sub-seconds without their date make none: they stay as they came.
    MetaData alone;
    addTag(alone, "exif:SubSecTimeOriginal", Bytes(true).text("45").u8(0), 2, 3);
    EXPECT_FALSE(alone.hasValue("exif:DateTimeOriginal"));
    EXPECT_EQ(valueOf(alone, "exif:SubSecTimeOriginal"), "45");

    addTag(m, "xmp:ModifyDate", Bytes(true).text("2014:01:02 03:04:05").u8(0), 2, 20);
    // Each sub-second tag has its own date: exif:SubSecTime belongs to xmp:ModifyDate,
    // exif:SubSecTimeOriginal to exif:DateTimeOriginal. The store holds both dates at this point,
    // so a mix-up would show.
    addTag(m, "exif:SubSecTime", Bytes(true).text("7").u8(0), 2, 2);
    EXPECT_EQ(valueOf(m, "xmp:ModifyDate"), "2014-01-02T03:04:05.7");
    // A date that has its fraction (a TIFF's packet, met between its date and its sub-seconds) keeps it.
    addTag(m, "exif:SubSecTime", Bytes(true).text("7").u8(0), 2, 2);
    // Adding the digits a second time would give 05.77.
    EXPECT_EQ(valueOf(m, "xmp:ModifyDate"), "2014-01-02T03:04:05.7");

    struct Case { const char* in; const char* out; int code; };
    // Code 0 means the text was rewritten, 1 that it was not understood and stays as it came.
    // Single digits are padded, and a date without a time gets no midnight added. A time without
    // seconds is refused whole, so "2013:06:01 12:00" even keeps its colons.
    const Case cases[] = {
        {"2013:6:1 9:5:3", "2013-06-01T09:05:03", 0},
        {"2013-06-01 12:00:00", "2013-06-01T12:00:00", 0},
        {"2013-6-1 9:5:3", "2013-06-01T09:05:03", 0},
        {"", "0000-00-00T00:00:00", 0},
        {"20130601", "2013-06-01", 0},
        {"2013:06:01", "2013-06-01", 0},
        {"2013:06:01 12:00", "2013:06:01 12:00", 1},
    };
    for (const Case& c : cases)
    {
        // normalizeDate rewrites its argument in place, so each case works on a copy.
        std::string t = c.in;
        EXPECT_EQ(StringConverter::normalizeDate(t), c.code) << c.in;
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(MetaData, ComponentTexts)
{
    MetaData m;
    addTag(m, "exif:PixelXDimension", Bytes(true).u32(4294967295u), 4, 1);
    EXPECT_EQ(valueOf(m, "exif:PixelXDimension"), "-1");
    addTag(m, "exif:ColorSpace", Bytes(true).u16(65535), 3, 1);
    EXPECT_EQ(valueOf(m, "exif:ColorSpace"), "65535");
    addTag(m, "exif:ExifVersion", Bytes(true).text("0230"), 7, 4);
    EXPECT_EQ(valueOf(m, "exif:ExifVersion"), "0230");
    addTag(m, "exif:ComponentsConfiguration", Bytes(true).u8s({1, 2, 3, 0}), 7, 4);
    // Components are kept in one string with the byte 1F between them. The literals are split
    // after each \x1F because a hex escape takes in all hex digits that follow: "\x1F2" would be
    // read as one character.
    EXPECT_EQ(valueOf(m, "exif:ComponentsConfiguration"), "1\x1F" "2\x1F" "3\x1F" "0");
    addTag(m, "exif:ExposureTime", rationals({1, 250}), 5, 1);
    EXPECT_EQ(valueOf(m, "exif:ExposureTime"), "1/250");

    // Type 14 is none of the TIFF field types the store reads, and gives error 6.
    EXPECT_EQ(addTag(m, "exif:Whatever", Bytes(true).u32(1), 14, 1), 6);
    // A list past the store's count is left out and named; the read goes on.
    EXPECT_EQ(addTag(m, "exif:Whatever", Bytes(true).u32(1), 3, 100000), 0);
    EXPECT_FALSE(m.hasValue("exif:Whatever"));
    // Four bytes could not hold 100000 shorts, yet the call gave 0 and a cut, not the error 7 for
    // too few bytes seen below. The count is therefore held against the bound before the bytes are
    // measured.
    EXPECT_EQ(m.cuts().at("exif:Whatever").items, 100000u);
    EXPECT_EQ(addTag(m, "exif:FocalLength", Bytes(true).u16(1), 5, 1), 7) << "a rational needs 8 bytes";
}

TEST(MetaData, UserCommentCodes)
{
    MetaData ascii;
    // The first eight bytes name the character code, padded with zeros, and count towards the 13:
    // 8 + 5 for "hello".
    addTag(ascii, "exif:UserComment", Bytes(true).text("ASCII").zeros(3).text("hello"), 7, 13);
    EXPECT_EQ(valueOf(ascii, "exif:UserComment"), "hello");

    MetaData unicode;
    Bytes u(true);
    u.text("UNICODE").u8(0).u16(0x00E9).u16('t').u16(0x00E9);
    addTag(unicode, "exif:UserComment", u, 7, int(u.size()));
    EXPECT_EQ(valueOf(unicode, "exif:UserComment"), "\xC3\xA9t\xC3\xA9");

    // JIS X 0208 codes, and bytes that are none (an odd one at the end).
    EXPECT_EQ(decodeUserComment(std::string("JIS\0\0\0\0\0\x46\x7C\x4B\x5C\0\0", 14), true),
              "\xE6\x97\xA5\xE6\x9C\xAC");
    // No value at all, as opposed to an empty text, says that the bytes cannot be read in the code
    // they name. Here three bytes cannot be split into two-byte codes.
    EXPECT_EQ(decodeUserComment(std::string("JIS\0\0\0\0\0abc", 11), true), std::nullopt);
    // A lone low surrogate in one order reads fine in the other.
    std::string swapped = std::string("UNICODE\0", 8) + std::string("\xDC\x00", 2);
    // In big-endian order the bytes are DC00, a low surrogate with no partner, which is no text.
    // Swapped they are 00DC, a letter that takes the bytes C3 9C in UTF-8.
    EXPECT_EQ(decodeUserComment(swapped, true), "\xC3\x9C");
}

// A camera fills the tag's fixed length after the text (a blank comment of a compact camera is all
// padding): its zero bytes are no text, so no byte XMP cannot carry; a zero inside the text stays.
TEST(MetaData, UserCommentPaddingIsNoText)
{
    // The length is given because the code holds zero bytes, and a plain literal would end at the
    // first of them. The comments with zeros inside need theirs for the same reason.
    const std::string ascii("ASCII\0\0\0", 8);
    // Zeros are dropped when only blanks or more zeros lie between them and either end of the
    // text, and the blanks themselves stay: "Hut", blank, zero, blank, zeros keeps both blanks. In
    // "a\0b\0" the first zero stands between letters and stays, the last one goes. The UNICODE
    // case is little-endian and loses its zero units in the same way.
    const struct
    {
        std::string bytes;
        std::string text;
    } cases[] = {
        {ascii + std::string(36, ' ') + '\0', std::string(36, ' ')},
        {ascii + std::string(36, '\0'), ""},
        {ascii + '\0' + std::string(35, ' '), std::string(35, ' ')},
        {ascii + std::string("Hut \0 \0\0", 9), "Hut  "},
        {ascii + std::string("a\0b\0", 4), std::string("a\0b", 3)},
        {std::string("UNICODE\0h\0i\0\0\0\0\0", 16), "hi"},
    };
    // The false asks for little-endian, which the UNICODE case needs. The message skips the eight
    // bytes of the code and shows just the comment.
    for (const auto& c : cases)
        EXPECT_EQ(decodeUserComment(c.bytes, false), c.text) << c.bytes.substr(8);
}

TEST(MetaData, WidthKeepsTheLargerValue)
{
    for (bool mainFirst : {true, false})
    {
        MetaData m;
        // A file can give the width twice, for the picture and for a smaller image, in either
        // order. A rule of first or last value wins would pass one of the two runs and fail the
        // other.
        uint32_t values[2] = {mainFirst ? 6000u : 160u, mainFirst ? 160u : 6000u};
        for (uint32_t v : values)
            addTag(m, "tiff:ImageWidth", Bytes(true).u32(v), 4, 1);
        EXPECT_EQ(valueOf(m, "tiff:ImageWidth"), "6000");
    }
}

TEST(MetaData, FlashAndCfaPattern)
{
    MetaData m;
    // The value is a set of bits: bit 0 fired, bits 1 and 2 return, bits 3 and 4 mode, bit 5
    // function, bit 6 red-eye. So 25 = 16 + 8 + 1 is fired with mode 3 and nothing else.
    addTag(m, "exif:Flash", Bytes(true).u16(25), 3, 1);
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:Fired"), "True");
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:Return"), "0");
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:Mode"), "3");
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:Function"), "False");
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:RedEyeMode"), "False");
    addTag(m, "exif:Flash", Bytes(true).u16(0), 3, 1);
    EXPECT_EQ(valueOf(m, "exif:Flash/exif:Fired"), "True") << "a second flash entry changes nothing";

    // Values missing from the first standard's list decode by their bits all the same.
    const struct
    {
        // 8 is mode 1 alone; 72 = 64 + 8 adds red-eye to it; 20 = 16 + 4 is mode 2 with return 2.
        uint16_t value;
        const char *fired, *ret, *mode, *function, *redEye;
    } flashes[] = {{8, "False", "0", "1", "False", "False"},
                   {72, "False", "0", "1", "False", "True"},
                   {20, "False", "2", "2", "False", "False"}};
    for (const auto& f : flashes) {
        // A new store for each value, since the first flash entry stands and a later one would be
        // ignored.
        MetaData other;
        addTag(other, "exif:Flash", Bytes(true).u16(f.value), 3, 1);
        EXPECT_EQ(valueOf(other, "exif:Flash/exif:Fired"), f.fired) << f.value;
        EXPECT_EQ(valueOf(other, "exif:Flash/exif:Return"), f.ret) << f.value;
        EXPECT_EQ(valueOf(other, "exif:Flash/exif:Mode"), f.mode) << f.value;
        EXPECT_EQ(valueOf(other, "exif:Flash/exif:Function"), f.function) << f.value;
        EXPECT_EQ(valueOf(other, "exif:Flash/exif:RedEyeMode"), f.redEye) << f.value;
    }

    // Two big-endian shorts give columns and rows, 2 and 2, then comes one byte for each cell: 4 +
    // 2 * 2 = 8 bytes in all.
    addTag(m, "exif:CFAPattern", Bytes(true).u8s({0, 2, 0, 2, 0, 1, 1, 2}), 7, 8);
    EXPECT_EQ(valueOf(m, "exif:CFAPattern/exif:Columns"), "2");
    EXPECT_EQ(valueOf(m, "exif:CFAPattern/exif:Rows"), "2");
    EXPECT_EQ(valueOf(m, "exif:CFAPattern/exif:Values"), "0\x1F" "1\x1F" "1\x1F" "2");
}

TEST(MetaData, EmptyLastComponentLeavesNothingForTheNextProperty)
{
    MetaData m;
    m.addValue("dc:subject", "a", 0, 3, true);
    m.addValue("dc:subject", "b", 1, 3, true);
    // The third call is the last of the three announced and should complete the list. Its empty
    // text discards the whole property, "a" and "b" included.
    m.addValue("dc:subject", "", 2, 3, true);
    EXPECT_FALSE(m.hasValue("dc:subject"));
    // Components still waiting from the discarded list would turn up in the title here.
    m.addValue("dc:title", "t", 0, 1, true);
    EXPECT_EQ(valueOf(m, "dc:title"), "t");
}

TEST(MetaData, JoinAndSplit)
{
    std::list<std::string> l = {"a", "", "b"};
    // joinValues takes the items out of the list it is given, so a caller that still needs them
    // must pass a copy.
    EXPECT_EQ(joinValues(l, ","), "a,,b");
    EXPECT_TRUE(l.empty());
    // An empty item between separators is kept, but none is made after a closing separator.
    // Splitting and joining again therefore loses the last comma of "a,,b,".
    EXPECT_EQ(splitValue("a,,b,", ','), (std::list<std::string>{"a", "", "b"}));
    EXPECT_TRUE(splitValue("", ',').empty());
}

TEST(MetaData, DatesTakeTheirZoneAfterTheirFractionAndBlankTextsAreNoValue)
{
    MetaData m;
    addTag(m, "exif:DateTimeOriginal", Bytes(true).text("2024:05:06 07:08:09").u8(0), 2, 20);
    // The zone arrives before the sub-seconds, so the fraction has to be inserted ahead of it.
    // Simply appended, it would give 09+02:00.45.
    addTag(m, "exif:OffsetTimeOriginal", Bytes(true).text("+02:00").u8(0), 2, 7);
    addTag(m, "exif:SubSecTimeOriginal", Bytes(true).text("45").u8(0), 2, 3);
    EXPECT_EQ(valueOf(m, "exif:DateTimeOriginal"), "2024-05-06T07:08:09.45+02:00");
    // exif:OffsetTime belongs to xmp:ModifyDate, which this store lacks; the original date it does
    // hold must not take the zone. Unlike sub-seconds without a date, a lone zone is not kept
    // under its own name either.
    addTag(m, "exif:OffsetTime", Bytes(true).text("-05:00").u8(0), 2, 7);
    EXPECT_FALSE(m.hasValue("xmp:ModifyDate")) << "a zone without its date";
    EXPECT_FALSE(m.hasValue("exif:OffsetTime"));

    addTag(m, "dc:creator", Bytes(true).text("   ").u8(0), 2, 4);
    EXPECT_FALSE(m.hasValue("dc:creator")) << "a blank artist would hide the by-line read later";
    // A camera's default description is recognised with blanks around it, and an empty text counts
    // as one too. A sentence that merely mentions a camera is a real text.
    EXPECT_TRUE(oru::metadata::isPlaceholderText(" OLYMPUS DIGITAL CAMERA  "));
    EXPECT_TRUE(oru::metadata::isPlaceholderText(""));
    EXPECT_FALSE(oru::metadata::isPlaceholderText("Olympus camera on the dunes"));
}

// A list past the bounds keeps its first items and a text too long to keep is left out; either way
// the store reads on and says what it cut. A list of more items than a TIFF entry may hold was
// refused with an error, which cost the whole read.
TEST(MetaData, ValuesPastTheBoundsAreCutAndTheReadGoesOn)
{
    const std::string big(kMaxPropertyBytes + 1, 'x');
    // The separators count towards the bytes. With a bound of 1024 KB a third is 349525 bytes, so
    // three items and two separators make 1048577, one byte too many: the third item goes, and so
    // does the short "z" after it, though it would fit.
    const std::string third(kMaxPropertyBytes / 3, 'y');
    std::vector<std::string> overOne;
    std::string joined;
    // The loop includes kMaxArrayItems itself, which makes one item more than the bound; atBound
    // takes that last one off again.
    for (int i = 0; i <= int(kMaxArrayItems); ++i) {
        overOne.push_back(std::to_string(i));
        joined += (i ? "\x1F" : "") + std::to_string(i);
    }
    const std::vector<std::string> atBound(overOne.begin(), overOne.end() - 1);
    struct Case
    {
        const char* what;
        std::vector<std::string> components; // one call each
        std::string kept;                    // "" when left out
        PropertyCut cut;                     // items 0: nothing cut
    };
    std::vector<std::string> many;
    for (int i = 0; i < 100000; ++i)
        many.push_back("k" + std::to_string(i));
    std::string firstOfMany;
    for (uint64_t i = 0; i < kMaxArrayItems; ++i)
        firstOfMany += (i ? "\x1F" : "") + many[i];
    // The byte count of a cut covers the whole value as it was offered, dropped items and
    // separators included. Of the 100,000 components, k10000 to k99999 are left out: 90000 items
    // of six characters and a separator each, hence 90000 * 7 on top of what was kept.
    const Case cases[] = {
        {"100,000 components", many, firstOfMany,
         {kMaxArrayItems, 100000, firstOfMany.size() + 90000 * 7, CutBound::Items}},
        {"a list one item too long",
         overOne,
         joined.substr(0, joined.rfind('\x1F')),
         {kMaxArrayItems, kMaxArrayItems + 1, joined.size(), CutBound::Items}},
        {"three items of a third of the bytes",
         {third, third, third, "z"},
         third + "\x1F" + third,
         {2, 4, 3 * third.size() + 4, CutBound::Bytes}},
        {"a text one byte too long", {big}, "", {0, 1, big.size(), CutBound::Bytes}},
        {"a list at the bounds", atBound, joined.substr(0, joined.rfind('\x1F')), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaData m;
        const int n = int(c.components.size());
        // Each call names its index and the full count, and must return 0 even for components past
        // the bound.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(m.addValue("dc:subject", c.components[size_t(i)], i, n, true), 0);
        EXPECT_EQ(m.hasValue("dc:subject"), !c.kept.empty());
        // The texts are compared inside EXPECT_TRUE so that a failure prints a size and not up to
        // a megabyte of text.
        EXPECT_TRUE(valueOf(m, "dc:subject") == c.kept) << valueOf(m, "dc:subject").size();
        ASSERT_EQ(m.cuts().size(), c.cut.items ? 1u : 0u);
        // Without a cut there is no entry for dc:subject, and at() below would throw.
        if (!c.cut.items)
            continue;
        const PropertyCut& cut = m.cuts().at("dc:subject");
        EXPECT_EQ(cut.kept, c.cut.kept);
        EXPECT_EQ(cut.items, c.cut.items);
        EXPECT_EQ(cut.bytes, c.cut.bytes);
        EXPECT_EQ(int(cut.bound), int(c.cut.bound));
    }
    // A cut that kept nothing is told as a text left out, with its size in KB: 2 << 20 bytes are
    // 2048 KB. The bounds are named once, after the last property.
    EXPECT_EQ(describeCuts({{"dc:subject", {10000, 128000, 0, CutBound::Items}}, {"xmp:Notes", {0, 1, 2 << 20}}}),
              "dc:subject: 10000 of 128000 items kept; xmp:Notes: a text of 2048 KB left out "
              "(the bounds: 10000 items, 1024 KB a property)");
    EXPECT_EQ(describeCuts({}), "");
}

// Tags whose bytes hold a value of their own making, and values some cameras write in another form
// than their tag's: each is read as what it plainly is, or left out and named, and the read goes on.
TEST(MetaData, ValuesInAFormOfTheirOwnAreReadOrNamed)
{
    // A version may be digits as characters or as byte values, so {0, 2, 3, 0} reads "0230", while
    // 0A and 0B are no digits. The bytes D8 DC are a lone surrogate in either order, so swapping
    // them does not help. Device settings are two shorts, columns and rows, then UTF-16 texts that
    // each end in a zero unit; three bytes end inside the second short.
    const struct
    {
        const char* what;
        const char* name;
        Bytes bytes;
        // Windows texts come as type 1, plain bytes, and are paired into units: 3D D8 00 DE is the
        // surrogate pair D83D DE00, one character of four bytes in UTF-8. Three bytes leave half a
        // unit, and D800 followed by "a" is half a pair.
        int type;
        std::string value; // "" when left out
        std::string named; // "" when nothing is named
    } cases[] = {
        {"a version in ASCII", "exif:FlashpixVersion", Bytes(true).text("0100"), 7, "0100", ""},
        {"a version of the digits' values", "exif:ExifVersion", Bytes(true).u8s({0, 2, 3, 0}), 7, "0230", ""},
        {"a version of bytes that are no digits", "exif:FlashpixVersion", Bytes(true).u8s({8, 9, 10, 11}), 7, "",
         "exif:FlashpixVersion, as its bytes 08 09 0A 0B are no version"},
        {"a GPS method after its character code", "exif:GPSProcessingMethod",
         Bytes(true).text("ASCII").zeros(3).text("GPS").u8(0), 7, "GPS", ""},
        {"a GPS area in UTF-16", "exif:GPSAreaInformation",
         Bytes(true).text("UNICODE").u8(0).u16('S').u16(0xE9).u16('e'), 7, "S\xC3\xA9" "e", ""},
        {"a GPS method without a code", "exif:GPSProcessingMethod", Bytes(true).text("NETWORK"), 7, "NETWORK", ""},
        {"a GPS method that is no UTF-16", "exif:GPSProcessingMethod",
         Bytes(true).text("UNICODE").u8(0).u8s({0xD8, 0xDC}), 7, "",
         "exif:GPSProcessingMethod, as its text cannot be read in the character code it names, UNICODE"},
        {"a date as bytes with dashes", "exif:DateTimeOriginal", Bytes(true).text("2020-06-16 10:11:12"), 7,
         "2020-06-16T10:11:12", ""},
        {"device settings", "exif:DeviceSettingDescription",
         Bytes(true).u16(1).u16(1).u16('A').u16(0).zeros(6), 7, "1\x1F" "1\x1F" "A", ""},
        {"device settings cut inside a count", "exif:DeviceSettingDescription", Bytes(true).u16(1).u8(0), 7, "",
         "exif:DeviceSettingDescription, as its bytes do not hold the structure of its tag"},
        // Windows writes its texts in little-endian UTF-16 whatever the file's byte order.
        {"a Windows comment", "exif:XPComment", Bytes(true).u8s({'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}), 1,
         "A\xC3\xA9\xF0\x9F\x98\x80", ""},
        {"a Windows title up to its zero unit", "exif:XPTitle", Bytes(true).u8s({'H', 0, 0, 0, 'x', 0}), 1, "H", ""},
        {"a Windows author of an odd byte count", "exif:XPAuthor", Bytes(true).u8s({'A', 0, 'B'}), 1, "",
         "exif:XPAuthor, as its bytes are no UTF-16 text"},
        {"a Windows subject of a lone surrogate", "exif:XPSubject", Bytes(true).u8s({0x00, 0xD8, 'a', 0}), 1, "",
         "exif:XPSubject, as its bytes are no UTF-16 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MetaData m;
        // Types 1 and 7 have units of one byte, so the byte size serves as the count. The call
        // returns 0 for the unreadable values too; these show up in unreadable() alone.
        EXPECT_EQ(addTag(m, c.name, c.bytes, c.type, int(c.bytes.size())), 0);
        EXPECT_EQ(valueOf(m, c.name), c.value);
        EXPECT_EQ(m.unreadable(), c.named.empty() ? std::vector<std::string>() : std::vector<std::string>{c.named});
    }
}
