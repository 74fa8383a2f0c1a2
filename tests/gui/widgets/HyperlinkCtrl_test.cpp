// Hyperlink: what a click opens (and refuses), the context menu and its copy entry, cursor.

#include "gui/HyperlinkCtrl.h"

#include "gui/Clipboard.h"
#include "gui/MenuItem.h"
#include "gui/testkit/FakeStyle.h"
#include "gui/testkit/FakeViewport.h"
#include "gui/testkit/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

// Lets the fake menu and clipboard write to the current test's log, since neither is handed one.
// The fixture points it at its own vector and sets it back to null, so a fake may write only while
// a fixture exists.
std::vector<std::string>* g_log = nullptr;

// Keeps a caption and does nothing else, which is enough for the link to label its copy entry and
// for the test to activate it.
class FakeItem : public MenuItem
{
public:
    explicit FakeItem(const text::FastString& caption) : _caption(caption) {}
    MenuItem* addItem(const text::FastString&, const Shortcut&) override { return nullptr; }
    void addSeparator() override {}
    void removeItem(MenuItem*) override {}
    void removeAt(std::size_t) override {}
    bool isEnabled() const override { return true; }
    void setEnabled(bool) override {}
    bool isChecked() const override { return false; }
    void setChecked(bool) override {}
    text::FastString caption() const override { return _caption; }
    void setCaption(const text::FastString& c) override { _caption = c; }
    std::uint32_t position() const override { return 0; }
    void setImage(const util::SharedPtr<imaging::Image>&) override {}

private:
    text::FastString _caption;
};

class FakeMenu : public Menu
{
public:
    MenuItem* addItem(const text::FastString& caption, const Shortcut&) override
    {
        // The new item is stored in the base class's list, and the same pointer goes back to the
        // caller.
        _items.push_back(new FakeItem(caption));
        return _items.back();
    }
    void addSeparator() override {}
    void removeItem(MenuItem*) override {}
    void removeAt(std::size_t) override {}
    void doPopup(Widget*, GuiVec2 position) override
    {
        // The position is compared with the pointer at once, so the log needs no coordinates.
        g_log->push_back(position == Menu::mousePosition() ? "popup at the pointer" : "popup elsewhere");
    }
};

class FakeClipboard : public Clipboard
{
public:
    bool hasFormat(const text::FastString&) override { return false; }
    bool getData(const text::FastString&, std::vector<text::FastString>&) override { return false; }
    bool getData(const text::FastString&, text::FastString&) override { return false; }
    bool setData(const text::FastString&, const std::vector<text::FastString>&) override { return false; }
    bool setData(const text::FastString& type, const text::FastString& data) override
    {
        // Only this single-text overload writes to the log; the one for lists just returns false.
        g_log->push_back("clipboard " + type.toStdString() + " " + data.toStdString());
        return true;
    }
};

class MenuLink : public HyperlinkCtrl
{
protected:
    // Supplies the menu that the plain control does not get in these tests, as the last test
    // shows.
    Menu* createContextMenu() override { return new FakeMenu; }
};

struct HyperlinkTest : ::testing::Test
{
    testkit::ScopedTestApplication app;
    testkit::FakeStyle style;
    testkit::FakeViewport viewport{GuiVec2(400, 300)};
    // Declared before the link, so it is still there while the link, whose opener and click
    // handler write to it, is destroyed.
    std::vector<std::string> log;
    MenuLink link;

    HyperlinkTest()
    {
        g_log = &log;
        viewport.setStyle(&style);
        // Replaces the real opening with a log entry, so no test starts a program. The lambda
        // returns true, reporting success to the link.
        link.setOpener([this](const text::FastString& address, bool isFile) {
            log.push_back("open " + address.toStdString() + (isFile ? " as file" : ""));
            return true;
        });
        link.setClipboard(util::SharedPtr<Clipboard>(new FakeClipboard));
        link.OnClick.connect([this](int) { log.push_back("click"); });
        link.setLinkAddress("https://example.org/help");
        link.setAutoSize(false);
        viewport.root()->addChild(&link);
        link.setGeometry(GuiRect(10, 10, 100, 20));
    }
    ~HyperlinkTest() override
    {
        viewport.root()->removeChild(&link);
        g_log = nullptr;
    }
    void click(std::int32_t button)
    {
        // The point (20, 15) lies inside the link's geometry, so both events reach it.
        viewport.mouseDown(GuiVec2(20, 15), button);
        viewport.mouseUp(GuiVec2(20, 15), button);
    }
};

TEST_F(HyperlinkTest, aLeftClickOpensTheLinkAfterTheClickSignal)
{
    click(ButtonLeft);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "open https://example.org/help"}));
    EXPECT_EQ(link.cursorId(), 6u);
    EXPECT_EQ(link.styleName(), "HyperlinkCtrl");
}

TEST_F(HyperlinkTest, aRightClickOffersToCopyTheAddress)
{
    click(ButtonRight);
    // The popup is the only entry: a right click neither sends the click signal nor opens the
    // address.
    EXPECT_EQ(log, std::vector<std::string>{"popup at the pointer"});
    ASSERT_TRUE(link.copyItem());
    EXPECT_EQ(link.copyItem()->caption(), "Copy Link Location");
    link.copyItem()->activate();
    EXPECT_EQ(log.back(), "clipboard text/plain https://example.org/help");

    MouseButtonEvent middle(GuiVec2(5, 5), ButtonMiddle, 1);
    // The middle button is left unhandled, so the event is not claimed.
    EXPECT_FALSE(link.mouseUp(middle));
}

TEST_F(HyperlinkTest, onlyWebAddressesAndProgramChosenFilesOpen)
{
    struct Case
    {
        const char* address;
        bool isFile;
        bool opens;
    };
    // Without the file flag only http and https pass, in upper or lower case. With it a plain path
    // passes, but an empty one is still refused. The last case must be one that opens, because the
    // check after the loop reads the final log entry.
    const Case cases[] = {
        {"http://example.org", false, true},
        {"HTTPS://example.org/a?b=c", false, true},
        {"file:///usr/bin/xterm", false, false},
        {"javascript:alert(1)", false, false},
        {"ftp://example.org/x", false, false},
        {"x-scheme-handler:run", false, false},
        {"", false, false},
        {"", true, false},
        {"/home/someone/Pictures/print.tif", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        log.clear();
        link.setLinkAddress(c.address);
        link.setIsFile(c.isFile);
        EXPECT_EQ(HyperlinkCtrl::isOpenableAddress(c.address, c.isFile), c.opens);
        click(ButtonLeft);
        // The click signal is sent even when the address is refused, so a refusal leaves one entry
        // and an opening leaves two.
        EXPECT_EQ(log.size(), c.opens ? 2u : 1u);
    }
    EXPECT_EQ(log.back(), "open /home/someone/Pictures/print.tif as file");
}

TEST_F(HyperlinkTest, aDetachedLinkHasNoMenu)
{
    MenuLink detached;
    // This class can always create a menu, so the null comes from the link having no viewport.
    EXPECT_EQ(detached.contextMenu(), nullptr);
    EXPECT_EQ(detached.cursorId(), 0u);
    // Without a viewport menu the plain control still shows the hand.
    HyperlinkCtrl plain;
    viewport.root()->addChild(&plain);
    EXPECT_EQ(plain.contextMenu(), nullptr);
    EXPECT_EQ(plain.cursorId(), 6u);
    // The control is a local, so it is taken out of the root before it goes out of scope.
    viewport.root()->removeChild(&plain);
}

} // namespace
