/*
 * Runs the licence dialog against a fake window, a configuration object and a real licence file in
 * a temporary folder. The fixture passes the dialog three callbacks, for creating its window,
 * opening the shared configuration and reporting errors, and keeps what they deliver. A test
 * usually writes the file, creates a dialog with an answer, and calls show, which plays that
 * answer during the window's modal pass. Accepting gives 1 and writes to the configuration;
 * declining or an unreadable licence gives 2 and leaves the accepted version alone.
 */
#include "plugin/common/gui/licencedialog/LicenceDialog.h"

#include "gui/Checkbox.h"
#include "gui/testkit/FakeGuiApplication.h"
#include "gui/testkit/FakeWindow.h"
#include "plugin/common/gui/SimpleHTMLView.h"
#include "plugin/common/io/Configuration.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace oru::plugin_common {

namespace licence_dialog_test {
namespace test = oru::test;
namespace {

using gui::testkit::FakeWindow;
using text::FastString;

const FastString Eula("EULA");

struct LicenceDialogTest : ::testing::Test
{
    LicenceDialogTest()
    {
        folder = std::filesystem::temp_directory_path() / ("oru_licence_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        shared->setString(FastString("Installer"), FastString("LicensePath"), FastString(folder.string().c_str()),
                          true);
        // Installed and accepted differ, so accepting shows as a change from 2 to 3.
        shared->setString(Eula, FastString("Installed"), FastString("3"), true);
        shared->setString(Eula, FastString("Accepted"), FastString("2"), true);
    }
    ~LicenceDialogTest() override { std::filesystem::remove_all(folder); }

    void writeLicence(const std::string& bytes)
    {
        // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
        // statement, so the file is complete before a dialog reads it.
        std::ofstream(folder / "License.html", std::ios::binary) << bytes;
    }
    // A dialog whose window plays the answer when it runs.
    std::unique_ptr<LicenceDialog> dialog(std::function<void(LicenceDialogFrame&)> answer)
    {
        auto d = std::make_unique<LicenceDialog>(
            LicenceDialogFrame::WindowCreator([this](unsigned flags) -> gui::Window* {
                window = new FakeWindow(false, static_cast<int>(flags));
                return window;
            }),
            LicenceDialogFrame::SharedConfigurationOpener([this](int) { return shared; }),
            [this](const FastString& title, const FastString& text) {
                errors.push_back(title.toStdString() + ": " + text.toStdString());
            });
        LicenceDialogFrame* frame = d->frame();
        // Relies on the constructor having called the window creator, which sets window; the
        // answer needs the frame, so it can be attached no earlier.
        window->onModalPass = [frame, answer](FakeWindow&) { answer(*frame); };
        return d;
    }

    gui::testkit::ScopedFakeGuiApplication app;
    std::filesystem::path folder;
    util::SharedPtr<Configuration> shared{new Configuration};
    FakeWindow* window = nullptr;
    std::vector<std::string> errors;
};

TEST_F(LicenceDialogTest, AcceptingRecordsTheInstalledVersionAndTheBox)
{
    writeLicence("<p>The agreement</p>");
    auto d = dialog([](LicenceDialogFrame& f) {
        f.usageStatisticsBox()->setChecked(false, true);
        f.accept();
    });
    EXPECT_EQ(d->show(), 1);
    EXPECT_EQ(d->frame()->htmlView()->text(), FastString("<p>The agreement</p>"));
    EXPECT_EQ(shared->getString(Eula, FastString("Accepted"), FastString()), FastString("3"));
    // The default passed is the opposite of what is expected, so a key that was never stored would
    // fail the check.
    EXPECT_FALSE(shared->getBool(Eula, FastString("Sending"), true));
    EXPECT_EQ(window->minimumSize, math::Vec2i(200, 200));
    EXPECT_EQ(window->sizes.back(), math::Vec2i(500, 800));
}

TEST_F(LicenceDialogTest, LeavingTheBoxStoresSending)
{
    writeLicence("<p>The agreement</p>");
    auto d = dialog([](LicenceDialogFrame& f) { f.accept(); });
    EXPECT_EQ(d->show(), 1);
    EXPECT_TRUE(shared->getBool(Eula, FastString("Sending"), false));
}

TEST_F(LicenceDialogTest, DecliningChangesNothing)
{
    writeLicence("<p>The agreement</p>");
    auto d = dialog([](LicenceDialogFrame& f) { f.decline(); });
    EXPECT_EQ(d->show(), 2);
    EXPECT_EQ(shared->getString(Eula, FastString("Accepted"), FastString()), FastString("2"));
    EXPECT_FALSE(shared->hasKey(Eula, FastString("Sending")));
}

TEST_F(LicenceDialogTest, AMissingFileOrPathGivesTheErrorAndCancel)
{
    test::TestLogWriter log;
    // The first pass has a valid folder without a licence file, the second an empty path; neither
    // runs the window, so the accepting answer is never played.
    for (bool emptyPath : {false, true}) {
        if (emptyPath)
            shared->setString(FastString("Installer"), FastString("LicensePath"), FastString(), true);
        errors.clear();
        auto d = dialog([](LicenceDialogFrame& f) { f.accept(); });
        EXPECT_EQ(d->show(), 2);
        EXPECT_EQ(window->modalRuns, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "Error: Could not load the End User License Agreement file. Cannot proceed without, so "
                             "need to quit.");
    }
    // Once for two passes: the empty path does not lead to an attempt to open this file.
    EXPECT_EQ(log.countContaining("Filesystem error: 'failed to open file " + (folder / "License.html").string()), 1u);
    EXPECT_EQ(shared->getString(Eula, FastString("Accepted"), FastString()), FastString("2"));
}

TEST_F(LicenceDialogTest, TheTextEndsAtItsFirstZeroByte)
{
    // The explicit length 13 keeps the zero byte: 8 characters of markup, the zero and 4 more, of
    // which the first 8 are returned.
    writeLicence(std::string("<p>A</p>\0rest", 13));
    EXPECT_EQ(LicenceDialogFrame::readLicenceFile(FastString((folder / "License.html").string().c_str())),
              FastString("<p>A</p>"));
    // With the zero first the text is empty, and that counts as a failed load.
    writeLicence(std::string("\0<p>A</p>", 9));
    auto d = dialog([](LicenceDialogFrame& f) { f.accept(); });
    EXPECT_EQ(d->show(), 2);
    EXPECT_EQ(errors.size(), 1u);
}

} // namespace
} // namespace licence_dialog_test

} // namespace oru::plugin_common
