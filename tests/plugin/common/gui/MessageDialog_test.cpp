/*
 * Drives message dialogs from creation to result without a real window. A factory gives the dialog
 * a ModalTestWindow, whose modal run plays a script in place of a message loop, so keys and clicks
 * happen inside exec or getText. The tests find buttons, check box and text field by searching the
 * widget tree by type. Results are 1 for accepting and 2 for rejecting. The window belongs to the
 * dialog, so the fixture's pointer to it is good only while that dialog lives.
 */
#include "plugin/common/gui/MessageDialog.h"

#include "ModalTestWindow.h"
#include "gui/Checkbox.h"
#include "gui/Icon.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/Pusher.h"
#include "plugin/common/core/GlobalConfiguration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace oru::plugin_common {
namespace {

using testing::ModalTestWindow;

// Walks the tree depth first, parent before children and the start widget included. The cast also
// matches derived types, so a search for Pusher returns check boxes as well.
template <class W>
void collect(gui::Widget* w, std::vector<W*>& out)
{
    if (auto* hit = dynamic_cast<W*>(w))
        out.push_back(hit);
    for (gui::Widget* c : w->children())
        collect(c, out);
}

template <class W>
std::vector<W*> find(gui::Widget* root)
{
    std::vector<W*> out;
    collect(root, out);
    return out;
}

// Buttons left to right, as captions; the check box is not one of them.
std::vector<std::string> buttonCaptions(MessageDialog* d)
{
    std::vector<gui::Pusher*> buttons;
    for (gui::Pusher* p : find<gui::Pusher>(d))
        if (!dynamic_cast<gui::Checkbox*>(p))
            buttons.push_back(p);
    // Tree order need not be screen order, so the buttons are sorted by their global x.
    std::sort(buttons.begin(), buttons.end(), [](gui::Pusher* a, gui::Pusher* b) {
        return a->mapToGlobal(gui::GuiVec2(0, 0)).x < b->mapToGlobal(gui::GuiVec2(0, 0)).x;
    });
    std::vector<std::string> captions;
    for (gui::Pusher* p : buttons)
        captions.push_back(p->caption().toStdString());
    return captions;
}

// Returns null if no caption matches. Callers use the result at once, so the caption must be one
// that the dialog's kind shows.
gui::Pusher* button(MessageDialog* d, const std::string& caption)
{
    for (gui::Pusher* p : find<gui::Pusher>(d))
        if (p->caption().toStdString() == caption)
            return p;
    return nullptr;
}

class MessageDialogTest : public ::testing::Test
{
protected:
    // The lambda stores the new window in the fixture, so it must not outlive the test object. If
    // a dialog is refused before the call, window stays null.
    MessageDialog::WindowFactory factory()
    {
        return [this](unsigned flags) {
            window = new ModalTestWindow(flags);
            return static_cast<gui::Window*>(window);
        };
    }
    gui::testkit::FakeViewport* viewport() const { return window->fakeViewport(); }

    ModalTestWindow* window = nullptr;
};

TEST_F(MessageDialogTest, EachKindHasItsButtonsBoxAndMinimumSize)
{
    struct Case
    {
        unsigned kind;
        std::vector<std::string> buttons;
        bool box;
        bool icon;
        math::Vec2i minimum;
    };
    // Kinds 0 to 5 come in pairs: kind / 2 picks the buttons and an odd kind adds the check box
    // and widens the minimum from 280 to 350. Kind 5 gives 5 / 2 = 2, NO and YES, with a box. Kind
    // 6 stands apart, with a text field and no icon.
    const Case cases[] = {
        {0, {"OK"}, false, true, {280, 150}},
        {1, {"OK"}, true, true, {350, 150}},
        {2, {"CANCEL", "OK"}, false, true, {280, 150}},
        {3, {"CANCEL", "OK"}, true, true, {350, 150}},
        {4, {"NO", "YES"}, false, true, {280, 150}},
        {5, {"NO", "YES"}, true, true, {350, 150}},
        {6, {"CANCEL", "OK"}, false, false, {280, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "Title", "Short", c.kind));
        // Stops the test here on null, since the lines below dereference the dialog.
        ASSERT_TRUE(d);
        EXPECT_EQ(d->window(), window);
        EXPECT_EQ(d->parent(), viewport()->root());
        EXPECT_EQ(window->windowTitle.toStdString(), "Title");
        EXPECT_EQ(buttonCaptions(d.get()), c.buttons);
        EXPECT_EQ(find<gui::Checkbox>(d.get()).size(), c.box ? 1u : 0u);
        EXPECT_EQ(find<gui::Icon>(d.get()).size(), c.icon ? 1u : 0u);
        EXPECT_EQ(find<gui::LineEdit>(d.get()).size(), c.kind == 6 ? 1u : 0u);
        // A short text leaves the window at the minimum size.
        EXPECT_EQ(window->clientSize, c.minimum);
        
    }
}

TEST_F(MessageDialogTest, WindowHasCaptionAndCloseBoxButNoSizingBorder)
{
    for (bool inHost : {false, true}) {
        MessageDialog::setHostPlugin(inHost);
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "T", "x", 0));
        // Caption and close box only; 0x100 marks a host; drawn through OpenGL.
        EXPECT_EQ(window->flags, inHost ? 408u | 0x20u : 152u | 0x20u);
        // 152 is 0x98 and 408 is 0x198; the host bit lies above the mask, so the low five bits are
        // 0x18 in both cases.
        EXPECT_EQ(window->flags & 0x1Fu, 0x18u);
    }
    // The setting is static and would otherwise carry over into later tests.
    MessageDialog::setHostPlugin(false);
}

TEST_F(MessageDialogTest, KindAboveSixCreatesNothing)
{
    EXPECT_EQ(MessageDialog::create(factory(), "T", "x", 7), nullptr);
    EXPECT_EQ(MessageDialog::create(factory(), "T", "x", 1000), nullptr);
    // The kind is refused before the factory is called, so there is no window to clean up.
    EXPECT_EQ(window, nullptr);
}

TEST_F(MessageDialogTest, ReturnAcceptsAndEscapeAndCloseBoxReject)
{
    struct Case
    {
        unsigned kind;
        const char* action;
        int result;
    };
    const Case cases[] = {
        {5, "return", 1}, {5, "escape", 2}, {5, "close", 2}, {5, "yes", 1}, {5, "no", 2},
        // A one-button dialog still answers 2 to Escape and the close box.
        {0, "return", 1}, {0, "escape", 2}, {0, "close", 2}, {1, "escape", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.action);
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "T", "Question?", c.kind));
        const std::string action = c.action;
        // Set after create, because create makes the window, and before exec, which plays it. The
        // references stay valid because exec returns within this round.
        window->script = [&] {
            if (action == "return")
                viewport()->keyDown(13);
            else if (action == "escape")
                viewport()->keyDown(27);
            else if (action == "close")
                window->OnClose.emit();
            else
                button(d.get(), action == "yes" ? "YES" : "NO")->OnClick.emit(1);
        };
        // The window answers what the script's action passed to endModal. An action that the
        // dialog ignored would give 0, which matches neither expected result.
        EXPECT_EQ(d->exec(), c.result);
    }
}

TEST_F(MessageDialogTest, DeletingTheDialogDeletesItsWindow)
{
    MessageDialog* d = MessageDialog::create(factory(), "T", "x", 3);
    // A copy of the shared counter, because the window holding the other one is gone after the
    // delete. A count of 1 means it was destroyed exactly once.
    auto destroyed = window->destroyed;
    delete d;
    EXPECT_EQ(*destroyed, 1);
}

TEST_F(MessageDialogTest, CaptionsGivenAsTheyAre)
{
    std::unique_ptr<MessageDialog> d(MessageDialog::createWithCaptions(factory(), "T", "x", "Replace", "keep"));
    // The first caption passed ends up on the right, where the built-in kinds have OK or YES.
    // Mixed and lower case stay unchanged.
    EXPECT_EQ(buttonCaptions(d.get()), (std::vector<std::string>{"keep", "Replace"}));
}

class DoNotShowAgainTest : public MessageDialogTest
{
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time out of each other's folder.
        _folder = std::filesystem::temp_directory_path() / ("oru_msgdlg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(_folder);
        configuration = util::SharedPtr<GlobalConfiguration>(
            new GlobalConfiguration(text::FastString((_folder / "test.cfg").string())));
        // Makes this the global configuration, since storeDoNotShowAgain is given nothing but a
        // key.
        GlobalConfiguration::Instance(configuration);
    }
    void TearDown() override
    {
        configuration.reset();
        std::filesystem::remove_all(_folder);
    }

    util::SharedPtr<GlobalConfiguration> configuration;

private:
    std::filesystem::path _folder;
};

TEST_F(DoNotShowAgainTest, TickedBoxStoresFalseWhicheverButtonClosed)
{
    for (const char* answer : {"NO", "YES"}) {
        SCOPED_TRACE(answer);
        // Set back to true in each round, so the false stored by the first answer cannot make the
        // second pass.
        configuration->setBool("Sticky UI States", "ShowWarningESCClose", true, true);
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "Warning", "Really?", 5));
        window->script = [&] {
            find<gui::Checkbox>(d.get()).front()->setChecked(true, true);
            button(d.get(), answer)->OnClick.emit(1);
        };
        d->exec();
        // Storing is a separate call after the run, independent of the result. The default of true
        // in the check below means that a missing key fails too.
        d->storeDoNotShowAgain("ShowWarningESCClose");
        EXPECT_FALSE(configuration->getBool("Sticky UI States", "ShowWarningESCClose", true));
    }
}

TEST_F(DoNotShowAgainTest, UntickedBoxOrNoBoxStoresNothing)
{
    for (unsigned kind : {4u, 5u}) {
        std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "T", "x", kind));
        d->storeDoNotShowAgain("Key");
        // -1 shows that not even the group was created. Kind 4 has no box, kind 5 has one left
        // unticked.
        EXPECT_EQ(configuration->groupIndex("Sticky UI States"), -1);
    }
}

TEST_F(MessageDialogTest, WithoutConfigurationTheTickIsDropped)
{
    std::unique_ptr<MessageDialog> d(MessageDialog::create(factory(), "T", "x", 1));
    find<gui::Checkbox>(d.get()).front()->setChecked(true, true);
    d->storeDoNotShowAgain("Key");
    // Nothing can be read back here; reaching this line is the check.
    SUCCEED();
}

TEST_F(MessageDialogTest, GetTextKeepsOkDisabledUntilTextAndWritesBackEvenOnCancel)
{
    text::FastString name;
    // Each flag starts as the opposite of what is expected, so a script that never ran makes the
    // test fail.
    bool okInitiallyEnabled = true, okAfterTyping = false, okAfterClearing = true;
    window = nullptr;
    auto script = [&] {
        // getText keeps its dialog to itself, so the script looks it up below the viewport's root.
        auto* dialog = find<MessageDialog>(viewport()->root()).front();
        gui::LineEdit* edit = find<gui::LineEdit>(dialog).front();
        gui::Pusher* ok = button(dialog, "OK");
        okInitiallyEnabled = ok->isEnabled();
        // Return with no text is ignored: the run goes on.
        viewport()->keyDown(13);
        EXPECT_EQ(window->result, 0);
        edit->setText("Sky", true);
        okAfterTyping = ok->isEnabled();
        edit->setText("", true);
        okAfterClearing = ok->isEnabled();
        // Text is present when Escape comes, so the result is 2 and yet name receives \"Dusk\".
        edit->setText("Dusk", true);
        viewport()->keyDown(27);
    };
    MessageDialog::WindowFactory f = [&](unsigned flags) {
        window = new ModalTestWindow(flags);
        // getText creates and runs the window in one call, which leaves the factory as the place
        // to attach the script.
        window->script = script;
        return static_cast<gui::Window*>(window);
    };
    EXPECT_EQ(MessageDialog::getText(f, "Custom Preset", "Please enter a preset name", name), 2);
    EXPECT_FALSE(okInitiallyEnabled);
    EXPECT_TRUE(okAfterTyping);
    EXPECT_FALSE(okAfterClearing);
    EXPECT_EQ(name.toStdString(), "Dusk");
}

TEST_F(MessageDialogTest, GetTextWithAnInitialTextAcceptsReturn)
{
    text::FastString name("Morning");
    MessageDialog::WindowFactory f = [&](unsigned flags) {
        window = new ModalTestWindow(flags);
        // With text from the start, Return is accepted at once, unlike in the empty case above.
        window->script = [this] { viewport()->keyDown(13); };
        return static_cast<gui::Window*>(window);
    };
    EXPECT_EQ(MessageDialog::getText(f, "T", "Name", name), 1);
    EXPECT_EQ(name.toStdString(), "Morning");
}

} // namespace
} // namespace oru::plugin_common
