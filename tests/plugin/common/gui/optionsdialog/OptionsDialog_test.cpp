/*
 * Drives the settings dialog through a fake application and window, from choosing its pages to
 * storing or discarding them. Most tests call run(), which creates the dialog, enters its modal
 * loop and performs the test's step from inside that loop, since exec() returns only once the loop
 * has ended. Pages leave entries in a shared journal, which shows what was stored or reset and in
 * what order. The layout test skips exec() and calls the set-up steps itself.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialog.h"

#include "plugin/common/gui/optionsdialog/OptionsDialogFixture.h"
#include "gui/Pusher.h"
#include "gui/SnapPanel.h"
#include "plugin/common/gui/optionsdialog/OptionsFrame.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "util/AssertionRecorder.h"

namespace oru::plugin_common {
namespace {

using gui::testkit::FakeWindow;

struct OptionsDialogTest : test::SettingsFixture
{
    OptionsDialog::WindowCreator creator()
    {
        return [this](int flags, gui::Window* parent) { return app->createWindow(flags, parent); };
    }

    // Runs the dialog; the step is taken inside its modal loop.
    int run(OptionsDialogPageFactory& factory, const std::function<void(OptionsDialog&)>& step,
            bool isPhotoshopHost = true)
    {
        // The local shared pointer keeps the dialog alive until exec() has returned and the
        // window's record has been copied. The hook below gets only a raw pointer, so it does not
        // keep the dialog alive itself.
        util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(&parent, &factory, creator(), isPhotoshopHost);
        window = app->lastWindow();
        window->onModalPass = [&, raw = dialog.get()](FakeWindow&) {
            // The hook may be called on several passes of the loop. The flag is set before the
            // step runs, so a pass that starts from within the step cannot repeat it.
            if (!stepped) {
                stepped = true;
                step(*raw);
            }
        };
        const int result = dialog->exec();
        // The window goes with the dialog: keep what it was told.
        told = *window;
        return result;
    }

    // Holds copies of what the window was told, so the checks after run() need not touch the
    // window. The constructor from FakeWindow is not explicit, which lets run() assign the window
    // directly.
    struct Told
    {
        Told() = default;
        Told(const FakeWindow& w) : flags(w.flags), parent(w.parent), titles(w.titles), sizes(w.sizes) {}
        int flags = 0;
        gui::Window* parent = nullptr;
        std::vector<std::string> titles;
        std::vector<math::Vec2i> sizes;
    };

    // Keeps the entries that begin with "store", in journal order. With a start position of 0,
    // rfind matches at the front only: "store page 2" is kept, "defaults page 2" is not.
    std::vector<std::string> storesIn(const std::vector<std::string>& entries) const
    {
        std::vector<std::string> stores;
        for (const std::string& e : entries)
            if (e.rfind("store", 0) == 0)
                stores.push_back(e);
        return stores;
    }

    FakeWindow parent;
    FakeWindow* window = nullptr;
    Told told;
    bool stepped = false;
};

TEST_F(OptionsDialogTest, PagesAreOfferedByHostAndKind)
{
    // Ids 0, 1 and 4 are offered in each combination tried here. Page 2 joins them when the
    // after-OK choice is offered, and page 3 when the host is not Photoshop.
    OptionsDialogPageFactory plain(context);
    EXPECT_EQ(plain.pageIds(), (std::vector<std::int32_t>{0, 1, 4}));
    context.offersAfterOkChoice = true;
    EXPECT_EQ(OptionsDialogPageFactory(context).pageIds(), (std::vector<std::int32_t>{0, 1, 2, 4}));
    context.offersAfterOkChoice = false;
    context.isPhotoshopHost = false;
    EXPECT_EQ(OptionsDialogPageFactory(context).pageIds(), (std::vector<std::int32_t>{0, 1, 3, 4}));

    oru::test::AssertionRecorder asserts;
    // No page has id 7. The factory answers with null and raises exactly one assertion, which the
    // recorder counts.
    EXPECT_EQ(plain.createPage(7), nullptr);
    EXPECT_EQ(asserts.count(), 1u);
}

TEST_F(OptionsDialogTest, OkStoresEveryPageInOrderOnlyTheFirstSectionIsOpen)
{
    context.offersAfterOkChoice = true;
    OptionsDialogPageFactory factory(context);
    std::vector<std::string> titles;
    std::vector<bool> collapsed;
    const int result = run(factory, [&](OptionsDialog& dialog) {
        for (const auto& section : dialog.sections()) {
            titles.push_back(section->header()->caption().toStdString());
            collapsed.push_back(section->panel()->isCollapsed());
        }
        journal.push_back("ok");
        dialog.frame()->okButton()->OnClick.emit(1);
        // Pressed again before the loop ends, or closed: stored once all the same.
        dialog.frame()->okButton()->OnClick.emit(1);
        dialog.window()->OnClose.emit();
    });
    EXPECT_EQ(result, OptionsDialog::Ok);
    // Only the low nine bits are compared here, so higher flags may differ without failing the
    // test. The cancel test compares the whole value.
    EXPECT_EQ(told.flags & 0x1FF, OptionsDialog::HostWindowFlags | gui::WindowForceGpu);
    EXPECT_EQ(told.parent, &parent);
    EXPECT_EQ(told.titles, std::vector<std::string>{"Settings"});
    ASSERT_FALSE(told.sizes.empty());
    EXPECT_EQ(told.sizes.back(), math::Vec2i(500, 440));
    EXPECT_EQ(titles, (std::vector<std::string>{"INTERFACE SETTINGS", "GPU", "PAGE 2", "PAGE 4"}));
    EXPECT_EQ(collapsed, (std::vector<bool>{false, true, true, true}));
    // Only pages 2 and 4 write to the journal when stored. The first two pages are checked through
    // the configuration below.
    EXPECT_EQ(storesIn(journal), (std::vector<std::string>{"store page 2", "store page 4"}));
    // The step writes "ok" just before the first press, so finding it at the front proves that no
    // page wrote to the journal while the dialog was being opened.
    EXPECT_EQ(journal.front(), "ok");
    // The pages in the GUI library wrote theirs: the general settings' names and the GPU switch.
    EXPECT_EQ(configuration->getString("General Settings", "def_zoom_state", "").toStdString(), "LAST_SETTING");
    EXPECT_EQ(configuration->getString("General Settings", "Language", "").toStdString(), "en");
    EXPECT_TRUE(configuration->getBool("GPU settings", "gpu", false));
}

TEST_F(OptionsDialogTest, CancelAndTheCloseBoxStoreNothing)
{
    OptionsDialogPageFactory factory(context);
    for (bool closeBox : {false, true}) {
        // run() performs its step only while this flag is false. Without the reset, the second
        // round would never press anything inside the modal loop.
        stepped = false;
        journal.clear();
        const int result = run(
            factory,
            [&](OptionsDialog& dialog) {
                // A reset shows the defaults; it must not reach the configuration either.
                dialog.sections().front()->header()->resetButton()->OnClick.emit(1);
                if (closeBox)
                    dialog.window()->OnClose.emit();
                else
                    dialog.frame()->cancelButton()->OnClick.emit(1);
            },
            false);
        EXPECT_EQ(result, OptionsDialog::Cancel);
        EXPECT_EQ(told.flags, OptionsDialog::StandaloneWindowFlags | gui::WindowForceGpu);
        EXPECT_TRUE(storesIn(journal).empty());
        // No group at all may exist, which also covers the pages that write no journal entries.
        // The streamed flag tells which of the two ways of closing failed.
        EXPECT_TRUE(configuration->groupNames().empty()) << closeBox;
    }
}

TEST_F(OptionsDialogTest, OpeningASectionClosesTheOpenOneAndResetsOnlyItsOwnPage)
{
    context.offersAfterOkChoice = true;
    OptionsDialogPageFactory factory(context);
    run(factory, [&](OptionsDialog& dialog) {
        const auto& s = dialog.sections();
        // The open section's own header does nothing.
        s[0]->header()->captionButton()->toggle();
        EXPECT_FALSE(s[0]->panel()->isCollapsed());

        // Toggling a closed header opens its section and closes the one open before. The open
        // section loses its twirl and gains the reset button, so one section stays open
        // throughout.
        s[2]->header()->captionButton()->toggle();
        EXPECT_TRUE(s[0]->panel()->isCollapsed());
        EXPECT_FALSE(s[2]->panel()->isCollapsed());
        EXPECT_FALSE(s[2]->header()->isTwirlEnabled());
        EXPECT_TRUE(s[0]->header()->isTwirlEnabled());
        EXPECT_TRUE(s[2]->header()->resetButton()->visible());
        EXPECT_FALSE(s[0]->header()->resetButton()->visible());

        s[2]->header()->resetButton()->OnClick.emit(1);
        // The whole journal is compared, so a reset that also reached page 4, or stored anything,
        // would fail here.
        EXPECT_EQ(journal, std::vector<std::string>{"defaults page 2"});
        // Ends the modal loop, so that exec() and with it run() can return.
        dialog.frame()->cancelButton()->OnClick.emit(1);
    });
}

TEST_F(OptionsDialogTest, EachPageGetsTheFrameHeightLessButtonsAndHeaders)
{
    context.offersAfterOkChoice = true;
    OptionsDialogPageFactory factory(context);
    util::SharedPtr<OptionsDialog> dialog = OptionsDialog::create(&parent, &factory, creator());
    // The window is set up first, then the frame gets its fixed size, and only then are the pages
    // added, so the sections are laid out for the height of 406.
    dialog->setUpWindow();
    // In a real window the root layout holds the frame at the window's size.
    dialog->frame()->setAutoSize(false);
    dialog->frame()->resize(500, 406);
    dialog->addPages();
    ASSERT_EQ(dialog->sections().size(), 4u);
    // 406 - 34 - 4 x 24: the open page and the three closed headers fill the frame above the buttons.
    EXPECT_EQ(dialog->sections()[0]->page()->height(), 276);
    dialog->sections()[3]->header()->captionButton()->toggle();
    // One section is open and three are closed again, so the newly opened page gets the same 276
    // pixels.
    EXPECT_EQ(dialog->sections()[3]->page()->height(), 276);
}

} // namespace
} // namespace oru::plugin_common
