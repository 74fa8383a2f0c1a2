/*
 * Pins the exact text numbers and rationals are formatted to, how rational strings are parsed and
 * divided, and which names and kinds the tag tables give. The tests share no data; the first
 * switches its thread's locale for one check and restores it. Table lookups go from tag number to
 * property name, kind lookups from name to kind.
 */
#include "metadata/MetaData.h"
#include "metadata/MetadataFormat.h"
#include "metadata/TagTables.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

using namespace oru::metadata;

TEST(MetadataFormat, DecimalsSignsAndLocale)
{
    EXPECT_EQ(formatDecimal(0.5, 5, true), "+0.50000");
    EXPECT_EQ(formatDecimal(-0.5, 5, true), "-0.50000");
    EXPECT_EQ(formatDecimal(0, 0, true), "0");
    // The cast wraps: 3000000000 - 4294967296 = -1294967296.
    EXPECT_EQ(formatInteger(int32_t(3000000000u)), "-1294967296");
    EXPECT_EQ(formatRational("1/4", 2), "0.25");
    EXPECT_EQ(formatRational("", 2), "");

    // A thread whose locale writes a decimal comma still gets a point.
    locale_t comma = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr);
    // newlocale gives null where this locale is not installed; the check is then skipped.
    if (comma)
    {
        locale_t old = uselocale(comma);
        EXPECT_EQ(formatDecimal(1.5, 1), "1.5");
        // Restored before freelocale, since a locale still in use must not be freed.
        uselocale(old);
        freelocale(comma);
    }
}

TEST(MetadataFormat, RationalParsingAndDivision)
{
    Rational r = parseRational("10/5");
    EXPECT_EQ(r.numerator, 2);
    EXPECT_EQ(r.denominator, 1);
    // Unlike 10/5, this keeps its terms, though both divide by 4.
    r = parseRational("5124/100");
    EXPECT_EQ(r.numerator, 5124);
    EXPECT_EQ(r.denominator, 100);
    EXPECT_DOUBLE_EQ(parseRational("2.5").value, 2.5);

    int status = 0;
    EXPECT_EQ(rationalToReal(uint32_t(1), uint32_t(0), &status), 0);
    EXPECT_EQ(status, 1);
    // status still holds 1 from the division by zero, so 1/2 yields 0, not 0.5.
    EXPECT_EQ(rationalToReal(uint32_t(1), uint32_t(2), &status), 0) << "an earlier error short-cuts";
}

TEST(TagTables, NamesAndKinds)
{
    EXPECT_EQ(exifTagTable().size(), 145u);
    EXPECT_EQ(iptcTagTable().size(), 24u);
    EXPECT_EQ(exifTagTable().count(19), 0u);
    EXPECT_EQ(exifTagTable().at(319).name, "tiff:PrimaryCromaticities");
    EXPECT_EQ(exifTagTable().at(531).name, "tiff:YcbCrPositioning");
    EXPECT_EQ(iptcTagTable().at(537).name, "dc:subject");
    EXPECT_EQ(MetaData::kindOf("exif:Flash"), 5);
    EXPECT_EQ(MetaData::kindOf("dc:creator"), 1);
    // A name in no table also gets 1, the same as dc:creator.
    EXPECT_EQ(MetaData::kindOf("made:up"), 1);
    EXPECT_EQ(MetaData::kindOf("exif:ISOSpeedRatings"), 4);
    // The EXIF 2.3 and later tags under the CIPA's names, their lists ordered.
    EXPECT_EQ(exifTagTable().at(42035).name, "exifEX:LensMake");
    EXPECT_EQ(exifTagTable().at(34866).name, "exifEX:RecommendedExposureIndex");
    EXPECT_EQ(MetaData::kindOf("exifEX:LensSpecification"), 4);
    EXPECT_EQ(MetaData::kindOf("exif:SubjectArea"), 4);
    EXPECT_EQ(MetaData::kindOf("exif:DeviceSettingDescription"), KindStructure);
    // The Windows texts of the first directory.
    EXPECT_EQ(exifTagTable().at(40092).name, "exif:XPComment");
    EXPECT_TRUE(isWindowsText("exif:XPKeywords"));
}
