/*
 * Checks that ZoomFactorList keeps its stages from the largest factor to the smallest, inserts new
 * ones in that order and steps to the neighbouring stage. Whole lists are compared as text made by
 * labels(). Bad lookups are seen through two recorders, one for failed checks and one for log
 * lines, which must exist before the lookup is made.
 */
#include "plugin/common/gui/zoomandpan/ZoomFactorList.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"
#include "debug/LogDispatcher.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace oru::plugin_common {

namespace zoom_factor_list_test {
namespace test = oru::test;
namespace {

// Gives one "label=factor" text per stage. std::to_string writes six decimals and substr keeps six
// characters, so 0.0625 becomes "0.062500" and then "0.0625".
std::vector<std::string> labels(const ZoomFactorList& list)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.push_back(list.label(i).toStdString() + "=" + std::to_string(list.factor(i)).substr(0, 6));
    return out;
}

// Registered with the global dispatcher for exactly its own lifetime, so only lines logged while
// it exists are recorded.
struct LogCapture : debug::ILogWriter
{
    LogCapture() { debug::LogDispatcher::instance().addWriter(this); }
    ~LogCapture() override { debug::LogDispatcher::instance().removeWriter(this); }
    void write(const char*, int, int level, const char* text) override
    {
        if (level < debug::LogCritical)
            records.push_back(std::to_string(level) + ":" + text);
    }
    std::vector<std::string> records;
};

TEST(ZoomFactorList, DefaultStagesAndOrderedInsertion)
{
    ZoomFactorList list(true);
    EXPECT_EQ(labels(list), (std::vector<std::string>{"400 %=4.0000", "200 %=2.0000", "100 %=1.0000", "50 %=0.5000",
                                                       "25 %=0.2500", "12.5 %=0.1250", "6.25 %=0.0625"}));
    EXPECT_EQ(list.defaultStageIndex(), 2u);
    EXPECT_EQ(ZoomFactorList(false).size(), 0u);

    // An existing factor keeps its label; new ones go in order, at either end too.
    ZoomFactorList copy = list;
    // 1.0 is already a stage, so this adds nothing; the three calls after it bring the list from 7
    // to 10 stages.
    copy.addStage(text::FastString("one"), 1.0);
    copy.addStage(text::FastString("x"), 0.3);
    copy.addStage(text::FastString("big"), 8);
    copy.addStage(text::FastString("tiny"), 0.01);
    EXPECT_EQ(labels(copy), (std::vector<std::string>{"big=8.0000", "400 %=4.0000", "200 %=2.0000", "100 %=1.0000",
                                                       "50 %=0.5000", "x=0.3000", "25 %=0.2500", "12.5 %=0.1250",
                                                       "6.25 %=0.0625", "tiny=0.0100"}));
    // The copy is independent.
    EXPECT_EQ(list.size(), 7u);
    list = copy;
    // Self-assignment must keep all 10 stages.
    list = list;
    EXPECT_EQ(list.size(), 10u);
}

TEST(ZoomFactorList, StepsThroughStagesAndTemporaryStops)
{
    const ZoomFactorList list(true);
    // At either end the step returns the factor it was given.
    EXPECT_EQ(list.nextLargerFactor(4), 4);
    EXPECT_EQ(list.nextSmallerFactor(0.0625), 0.0625);
    EXPECT_EQ(list.nextLargerFactor(1), 2);
    EXPECT_EQ(list.nextSmallerFactor(1), 0.5);

    // As the zoom buttons step: the fit factor and the current zoom become stops of a copy.
    const struct
    {
        // in and out are the expected next larger and next smaller factor. For fit 0.7 and current
        // 1, zooming out stops at 0.7 before it would reach 0.5.
        double fit, current, in, out;
    } table[] = {{0.37, 0.37, 0.5, 0.25}, {0.37, 0.8, 1, 0.5}, {0.7, 1, 2, 0.7}, {0.3, 4, 4, 2}, {8, 8, 8, 4}};
    for (const auto& row : table) {
        // A fresh copy for each row, so the stops of one row do not affect the next.
        ZoomFactorList copy = list;
        copy.addStage(text::FastString("fit"), row.fit);
        copy.addStage(text::FastString("current"), row.current);
        EXPECT_EQ(copy.nextLargerFactor(row.current), row.in) << row.current;
        EXPECT_EQ(copy.nextSmallerFactor(row.current), row.out) << row.current;
    }
}

TEST(ZoomFactorList, UnknownFactorAndIndexAreReported)
{
    const ZoomFactorList list(true);
    test::AssertionRecorder asserts;
    LogCapture log;
    // An unknown factor is logged and fails a check, but still yields index 0, the 400 % stage;
    // hence the next smaller factor below is 2.
    EXPECT_EQ(list.indexOf(0.7), 0u);
    EXPECT_EQ(log.records, std::vector<std::string>{"1:Bad Zoom Stage"});
    EXPECT_EQ(asserts.countOf("\"false\""), 1u);
    // Stepping from an unknown factor starts at the first stage.
    EXPECT_EQ(list.nextSmallerFactor(0.7), 2);

    // The last valid index is 6. Each accessor fails its check and then throws, which makes two
    // failed checks.
    EXPECT_THROW(list.factor(7), std::out_of_range);
    EXPECT_THROW(list.label(7), std::out_of_range);
    EXPECT_EQ(asserts.countOf("\"index < _zoomStages.size()\""), 2u);
}

} // namespace
} // namespace zoom_factor_list_test

} // namespace oru::plugin_common
