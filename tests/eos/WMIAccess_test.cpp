/*
 * Runs the query layer against a fake class of two rows, so most results don't depend on the
 * machine, and checks the returned codes, such as 0 for success and 1 before init() or after
 * close(). The fixture registers the class before each test and removes it afterwards, because the
 * registry is static. The last test asks for the machine's own disks.
 */
#include "eos/WMIAccess.h"

#include <gtest/gtest.h>

using namespace oru::eos;
using oru::text::FastString;

namespace {

class WMIAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WMIAccess::setClassProvider("Test_Item", [] {
            std::vector<WMIAccess::PropertyMap> items(2);
            items[0]["Name"] = FastString("a");
            items[0]["Count"] = static_cast<unsigned short>(1);
            items[1]["Name"] = FastString("b");
            items[1]["Count"] = static_cast<unsigned short>(2);
            return items;
        });
    }
    void TearDown() override { WMIAccess::setClassProvider("Test_Item", nullptr); }
};

TEST_F(WMIAccessTest, QueryText)
{
    EXPECT_EQ(WMIAccess::queryText("Win32_LogicalDisk", ""), "SELECT * from Win32_LogicalDisk");
    EXPECT_EQ(WMIAccess::queryText("C", "DriveType = 3"), "SELECT * from C WHERE DriveType = 3");
}

TEST_F(WMIAccessTest, NamesAreKeptAsTheCallerSpelledThemAndMissingOnesAreAbsent)
{
    WMIAccess wmi;
    WMIAccess::ObjectList objects;
    EXPECT_EQ(wmi.query("Test_Item", objects, {"name"}, ""), 1); // not connected
    ASSERT_TRUE(wmi.init());
    EXPECT_TRUE(wmi.init());
    // The stored property is "Name", so lookup ignores case while the result is keyed by the
    // caller's spelling. An unknown property doesn't fail the query.
    ASSERT_EQ(wmi.query("Test_Item", objects, {"name", "Colour"}, "Count = 2"), 0);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(boost::any_cast<FastString>(objects.front().at("name")), "b");
    EXPECT_EQ(objects.front().count("Colour"), 0u);

    // No match is still a success, and the object found earlier stays in the list: a caller that
    // reuses a list must clear it.
    EXPECT_EQ(wmi.query("Test_Item", objects, {"Name"}, "Count = 9"), 0);
    EXPECT_EQ(objects.size(), 1u);
}

TEST_F(WMIAccessTest, FailuresAndSingleValues)
{
    WMIAccess wmi;
    wmi.init();
    WMIAccess::ObjectList objects;
    EXPECT_EQ(wmi.query("No_Such_Class", objects, {"Name"}, ""), 2);
    EXPECT_EQ(wmi.query("Test_Item", objects, {"Name"}, "Count = 1; DROP"), 2);

    boost::any value = 7;
    EXPECT_EQ(wmi.queryValue("Test_Item", "Name", value), 4);
    // A failed call leaves the caller's value untouched.
    EXPECT_EQ(boost::any_cast<int>(value), 7);
    wmi.close();
    EXPECT_EQ(wmi.queryValue("Test_Item", "Name", value), 1);
}

TEST_F(WMIAccessTest, DisksOfThisMachineCarryTheirSizesAsText)
{
    WMIAccess wmi;
    wmi.init();
    WMIAccess::ObjectList disks;
    ASSERT_EQ(wmi.query("Win32_LogicalDisk", disks, {"DeviceId", "Size"}, "DriveType = 3"), 0);
    for (const auto& disk : disks)
        EXPECT_NO_THROW(boost::any_cast<FastString>(disk.at("Size")));
}

} // namespace
