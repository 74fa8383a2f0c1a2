/*
 * Checks that the settings page shows the stored consent, writes it back only on store(), and
 * leaves the configuration alone when it merely shows its defaults. Pages get their configuration
 * through an opener callback that returns the same shared object, so the tests can prepare and
 * inspect what a page reads and writes.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogSendDataSettingsPage.h"

#include "gui/Checkbox.h"
#include "gui/HyperlinkCtrl.h"
#include "plugin/common/io/Configuration.h"

#include <gtest/gtest.h>

namespace oru::plugin_common {
namespace {

using text::FastString;

const FastString Instrumentation("Instrumentation");
const FastString AllowSending("AllowSending");

struct SendDataPageTest : ::testing::Test
{
    std::unique_ptr<OptionsDialogSendDataSettingsPage> page()
    {
        return std::make_unique<OptionsDialogSendDataSettingsPage>(
            OptionsDialogSendDataSettingsPage::SharedConfigurationOpener([this](int mode) {
                // Records each mode the page asks for, so a test can check the order of the opens
                // as well as the stored result.
                modes.push_back(mode);
                return shared;
            }),
            FastString("https://www.ferrow.com/en/ceip"));
    }
    util::SharedPtr<Configuration> shared{new Configuration};
    std::vector<int> modes;
};

TEST_F(SendDataPageTest, ShowsTheStoredConsent)
{
    EXPECT_FALSE(page()->checkbox()->isChecked());
    shared->setBool(Instrumentation, AllowSending, true, true);
    auto p = page();
    EXPECT_TRUE(p->checkbox()->isChecked());
    EXPECT_EQ(p->link()->linkAddress(), FastString("https://www.ferrow.com/en/ceip"));
    EXPECT_EQ(p->title(), FastString("Improve the Oru Collection"));
}

TEST_F(SendDataPageTest, StoringOnAFreshSharedFileKeepsTheChoice)
{
    auto p = page();
    p->checkbox()->setChecked(true, true);
    p->store();
    // The fallback here and in the second read is the opposite of the expected value, so a key
    // that was never written fails the check.
    EXPECT_TRUE(shared->getBool(Instrumentation, AllowSending, false));
    // Building the page and storing once opened the configuration twice, first with mode 0 and
    // then with mode 1.
    EXPECT_EQ(modes, (std::vector<int>{0, 1}));
    p->checkbox()->setChecked(false, true);
    p->store();
    EXPECT_FALSE(shared->getBool(Instrumentation, AllowSending, true));
}

TEST_F(SendDataPageTest, DefaultsCheckTheBoxAndWriteNothing)
{
    auto p = page();
    p->setDefaults();
    EXPECT_TRUE(p->checkbox()->isChecked());
    EXPECT_FALSE(shared->hasKey(Instrumentation, AllowSending));
}

} // namespace
} // namespace oru::plugin_common
