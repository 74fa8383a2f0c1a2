/*
 * Checks the ids and announcements of a manager that keeps overlay lists in front-to-back order.
 * The fixture subscribes to the manager and collects each announced list in emitted, which tests
 * clear after their set-up so that only the later steps count.
 */
#include "plugin/common/base/OverlayManagerImplementation.h"

#include "plugin/common/base/FakeApplicationController.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::plugin_common {
namespace {

struct OverlayManagerTest : ::testing::Test
{
    OverlayManagerTest()
    {
        connection = util::ScopedConnection(
            manager.ConnectFrontListChanged([this](const OverlayList& list) { emitted.push_back(list); }));
    }
    // The manager only compares the pointers; it never calls the controls.
    OICInterface* control(int i) { return reinterpret_cast<OICInterface*>(&dummies[i]); }

    test::NullController controller;
    OverlayManagerImplementation manager{controller};
    std::vector<OverlayList> emitted;
    // Declared after emitted and manager, so it is destroyed before them and the callback can't
    // reach a dead vector. In the same way controller precedes the manager built on it.
    util::ScopedConnection connection;
    int dummies[4] = {};
};

TEST_F(OverlayManagerTest, IdsCountUpAndEveryAddIsAnnounced)
{
    // Zero stands for no front list, so real ids start at 1.
    EXPECT_EQ(manager.GetFrontOverlayListId(), 0);
    EXPECT_EQ(manager.AddOverlayList({control(0)}), 1);
    EXPECT_EQ(manager.AddOverlayList({control(1), control(2)}), 2);
    EXPECT_EQ(manager.GetFrontOverlayListId(), 2);
    // Adding the list that is already in front is announced all the same.
    EXPECT_EQ(manager.AddOverlayList({control(1), control(2)}), 3);
    EXPECT_EQ(emitted, (std::vector<OverlayList>{{control(0)}, {control(1), control(2)}, {control(1), control(2)}}));
}

TEST_F(OverlayManagerTest, FrontChangesAloneAreAnnounced)
{
    const OverlayListId a = manager.AddOverlayList({control(0)});
    const OverlayListId b = manager.AddOverlayList({control(1)});
    const OverlayListId c = manager.AddOverlayList({control(2)});
    emitted.clear();
    // c is already in front and a lies behind it, so neither call changes the front.
    manager.PushOverlayListToFront(c);
    manager.RemoveOverlayList(a);
    EXPECT_TRUE(emitted.empty());
    manager.PushOverlayListToFront(b);
    EXPECT_EQ(manager.GetFrontOverlayListId(), b);
    manager.RemoveOverlayList(b);
    EXPECT_EQ(manager.GetFrontOverlayListId(), c);
    manager.RemoveOverlayList(c);
    // Pushing b announces control(1), removing b brings c back with control(2), and removing c
    // leaves an empty list.
    EXPECT_EQ(emitted, (std::vector<OverlayList>{{control(1)}, {control(2)}, {}}));
    EXPECT_EQ(manager.GetFrontOverlayListId(), 0);
    // Unknown ids are logged and change nothing; ids are never reused.
    manager.RemoveOverlayList(b);
    manager.PushOverlayListToFront(42);
    EXPECT_EQ(emitted.size(), 3u);
    // An empty list gets an id too, and it is 4 although no earlier list remains.
    EXPECT_EQ(manager.AddOverlayList({}), 4);
}

TEST_F(OverlayManagerTest, LosingTheImageAnnouncesTheFrontListAgain)
{
    controller.imageAvailable = true;
    manager.AddOverlayList({control(0)});
    emitted.clear();
    controller.imageAvailable = false;
    EXPECT_EQ(emitted, (std::vector<OverlayList>{{control(0)}}));
    // Only the loss of the image announces; its return adds nothing, so the count stays at one.
    controller.imageAvailable = true;
    EXPECT_EQ(emitted.size(), 1u);
}

} // namespace
} // namespace oru::plugin_common
