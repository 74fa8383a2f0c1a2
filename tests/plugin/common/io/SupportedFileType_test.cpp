/*
 * Checks which photometric interpretation texts are accepted for a given set of supported types,
 * and that each refusal is logged with its value. The text must match exactly, so "02" and " 2"
 * are refused although they would read as the number 2.
 */
#include "plugin/common/io/SupportedFileType.h"

#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

TEST(SupportedFileType, TheStandAloneSetAcceptsRgbAndYCbCrByExactText)
{
    BaseSupportedFileType types;
    test::TestLogWriter log;
    const struct
    {
        const char* value;
        bool accepted;
    } cases[] = {{"2", true},  {"6", true},      {"0", false},  {"1", false},  {"3", false}, {"5", false},
                 {"8", false}, {"32803", false}, {"02", false}, {" 2", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isSupportedPhotometricInterpretation(types, c.value), c.accepted) << c.value;
    EXPECT_EQ(log.countContaining("Unknown data representation: 5"), 1u);
    // Eleven cases with two accepted leave nine refusals, the empty text among them.
    EXPECT_EQ(log.countContaining("Unknown data representation: "), 9u);
    EXPECT_TRUE(types.additionalQuery1());
    EXPECT_TRUE(types.additionalQuery2());
    EXPECT_FALSE(types.additionalQuery3());
}

// The fifth query answers for "6" and the sixth for "5".
TEST(SupportedFileType, SeparatedAndYCbCrAreNotSwapped)
{
    // With a single query answering yes, "5" must pass and "6" must fail; if the two queries were
    // exchanged, both expectations would turn over.
    struct OnlySeparated : BaseSupportedFileType
    {
        bool supportsRgb() const override { return false; }
        bool supportsYCbCr() const override { return false; }
        bool supportsSeparated() const override { return true; }
    } types;
    test::TestLogWriter log;
    EXPECT_TRUE(isSupportedPhotometricInterpretation(types, "5"));
    EXPECT_FALSE(isSupportedPhotometricInterpretation(types, "6"));
}

} // namespace
} // namespace oru::plugin_common
