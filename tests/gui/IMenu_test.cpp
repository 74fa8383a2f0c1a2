/*
 * Checks a sub-menu that is a menu and a menu item at once and does the work of neither itself.
 * Calls about contents must reach the wrapped menu, and calls about text, check mark, size or user
 * data must reach the entry. Two small fakes keep just enough state to show where a call arrived,
 * and the test reads it both through the sub-menu and directly from the fakes. The sub-menu
 * borrows both parts and must leave them alive when it goes.
 */
#include "gui/IMenu.h"

#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace oru;
using namespace oru::gui;

namespace {

// Text, check mark and user data are really kept. The other setters do nothing, and the other
// getters return fixed values; the extent (4, 5) and the kind are compared through the sub-menu
// later.
struct FakeItem : IMenuItem
{
    text::FastString _text;
    bool _checked = false;
    std::uintptr_t _data = 0;
    void check() override { _checked = true; }
    void uncheck() override { _checked = false; }
    void enable() override {}
    void disable() override {}
    GuiVec2 extent() const override { return GuiVec2(4, 5); }
    util::SharedPtr<LogicalImage> icon() const override { return {}; }
    text::FastString text() const override { return _text; }
    MenuItemFont font() const override { return {}; }
    std::int32_t kind() const override { return KindSubMenu; }
    IMenu* menu() const override { return nullptr; }
    IMenu* subMenu() const override { return nullptr; }
    ColorRGBAf textColor() const override { return {}; }
    void userData(std::uintptr_t& d) const override { d = _data; }
    bool isCheckable() const override { return false; }
    bool isChecked() const override { return _checked; }
    bool isEnabled() const override { return true; }
    bool isSeparator() const override { return false; }
    void setExtent(GuiVec2) override {}
    void setIcon(const util::SharedPtr<LogicalImage>&) override {}
    void setFont(const MenuItemFont&) override {}
    void setMargins(GuiVec2) override {}
    void setText(const text::FastString& t) override { _text = t; }
    void setTextColor(const ColorRGBAf&) override {}
    void setUserData(std::uintptr_t d) override { _data = d; }
};

// The items are held by pointer, so an IMenuItem handed out by addItem stays valid when the vector
// grows and moves its elements.
struct FakeMenu : IMenu
{
    std::vector<std::unique_ptr<FakeItem>> items;
    void popup(GuiVec2) override {}
    void close() override {}
    IMenuItem* addItem(const text::FastString& t) override
    {
        items.push_back(std::make_unique<FakeItem>());
        items.back()->_text = t;
        return items.back().get();
    }
    IMenuItem* addCheckItem(const text::FastString& t) override { return addItem(t); }
    ISubMenu* addSubMenu(const text::FastString&) override { return nullptr; }
    void addSeparator() override {}
    // The position is ignored and the item goes to the end.
    IMenuItem* insertItem(std::uint32_t, const text::FastString& t) override { return addItem(t); }
    IMenuItem* insertCheckItem(std::uint32_t, const text::FastString& t) override { return addItem(t); }
    ISubMenu* insertSubMenu(std::uint32_t, const text::FastString&) override { return nullptr; }
    void insertSeparator(std::uint32_t) override {}
    bool isSubMenu() const override { return false; }
    std::uint32_t indexOf(const IMenuItem* item) const override
    {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].get() == item)
                return std::uint32_t(i);
        // The largest 32-bit value stands for an item that is not in this menu.
        return ~0u;
    }
    // at() throws on an index past the end instead of reading beyond the vector.
    IMenuItem* itemAt(std::uint32_t i) const override { return items.at(i).get(); }
    std::uint64_t count() const override { return items.size(); }
    IMenuItem* takeItem(std::uint32_t i) override { return items.at(i).release(); }
    void removeItem(std::uint32_t i) override { items.erase(items.begin() + i); }
};

} // namespace

TEST(DefaultSubMenu, ForwardsToItsMenuAndItsEntry)
{
    // Both parts live outside the inner block, so they can be looked at after the sub-menu has
    // been destroyed.
    FakeMenu content;
    FakeItem entry;
    {
        DefaultSubMenu sub(&content, &entry);
        // A sub-menu whatever the wrapped menu says.
        EXPECT_TRUE(sub.isSubMenu());
        EXPECT_FALSE(content.isSubMenu());

        IMenuItem* added = sub.addItem("Sepia");
        EXPECT_EQ(content.count(), 1u);
        EXPECT_EQ(sub.count(), 1u);
        // The pointer returned through the sub-menu is the very item that the content holds, or
        // the search would not find it.
        EXPECT_EQ(sub.indexOf(added), 0u);
        EXPECT_EQ(sub.itemAt(0)->text(), "Sepia");

        // From here on the calls concern the entry. The title changes on it, and the items in
        // content are not touched.
        sub.setText("Toning");
        EXPECT_EQ(entry.text(), "Toning");
        sub.check();
        EXPECT_TRUE(entry.isChecked());
        sub.setUserData(42);
        std::uintptr_t data = 0;
        sub.userData(data);
        EXPECT_EQ(data, 42u);
        EXPECT_EQ(sub.extent(), GuiVec2(4, 5));
        EXPECT_EQ(sub.kind(), IMenuItem::KindSubMenu);
    }
    // Destroying the sub-menu leaves both intact.
    EXPECT_EQ(content.count(), 1u);
    EXPECT_EQ(entry.text(), "Toning");
    // Adding once more shows that the menu still works, not just that its old count can be read.
    content.addItem("Selenium");
    EXPECT_EQ(content.count(), 2u);
}

TEST(DefaultSubMenu, MissingPartsAreReported)
{
    test::AssertionRecorder asserts;
    FakeItem entry;
    // Only the menu is missing here. The check asks for both parts, so a single null is enough to
    // trip it.
    DefaultSubMenu sub(nullptr, &entry);
    EXPECT_TRUE(asserts.saw("menu != NULL && item != NULL"));
}
