/*
 * Checks how a control on an image takes its container and shared data. A recording control logs
 * each container it is told about, and a container with empty geometry gives it something to point
 * to. Assertions are routed into a global list, so a refused call can be counted.
 */
#include "guiext/IOnImageControl.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;

namespace {

struct RecordingControl : guiext::IOnImageControl
{
    void containerChanged(guiext::IOnImageControlContainer* c) override { changes.push_back(c); }
    std::vector<guiext::IOnImageControlContainer*> changes;
};

struct NullContainer : guiext::IOnImageControlContainer
{
    gui::GuiVec2 imageSize() override { return {}; }
    gui::GuiRect visibleImageRect() override { return {}; }
    gui::GuiRect viewRect() override { return {}; }
    gui::GuiTransform imageToControlTransform(guiext::IOnImageControl*) override { return {}; }
    gui::GuiTransform unfilteredImageToControlTransform(guiext::IOnImageControl*) override { return {}; }
};

std::vector<std::string> g_assertions;
void recordAssertion(const char* text, int, void*)
{
    g_assertions.push_back(text);
}

TEST(OnImageControl, ContainerIsStoredAndAnnouncedAlsoWhenNull)
{
    RecordingControl control;
    EXPECT_EQ(control.container(), nullptr);
    NullContainer container;
    control.setContainer(&container);
    EXPECT_EQ(control.container(), &container);
    control.setContainer(nullptr);
    EXPECT_EQ(control.container(), nullptr);
    // Both calls are logged, null included, so a control learns that it was detached.
    EXPECT_EQ(control.changes, (std::vector<guiext::IOnImageControlContainer*>{&container, nullptr}));
    EXPECT_FALSE(control.isVisible());
    EXPECT_EQ(control.widget(), nullptr);
    EXPECT_EQ(control.controlWidget(), nullptr);
}

TEST(OnImageControl, DefaultSharedDataIsRefusedAndReleased)
{
    g_assertions.clear();
    setAssertionCallback(&recordAssertion, nullptr);
    RecordingControl control;
    util::SharedPtr<int> data(new int(5));
    // The temporary shares the count of data and dies with the statement; a final count of 1 shows
    // that the control kept no reference.
    control.setSharedData(util::SharedPtr<void>(data));
    // Unhooked before the ASSERT, which returns from the test when it fails and would leave the
    // recorder installed.
    setAssertionCallback(nullptr, nullptr);
    ASSERT_EQ(g_assertions.size(), 1u);
    EXPECT_NE(g_assertions[0].find("\"false\""), std::string::npos);
    EXPECT_EQ(data.refCount(), 1);
}

} // namespace
