/*
 * Checks the hidden window that carries messages between threads: delegates register for message
 * numbers, another thread posts, and dispatchPending delivers on the thread that calls it. The
 * first registration creates the window and removing the last delegate ends it, so a test has to
 * unregister whatever it registered.
 */
#include "eos/NativeMessageWindow.h"

#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace oru::eos;

namespace {

// Recorders write to a shared log through a bare pointer, so the log must outlive them; its order
// is the order of delivery.
struct Recorder : WindowsMessageDelegate
{
    std::vector<std::pair<const Recorder*, uint32_t>>* log;
    explicit Recorder(std::vector<std::pair<const Recorder*, uint32_t>>* l) : log(l) {}
    void handleMessage(uint32_t msg, WindowHandle, uintptr_t, intptr_t) override { log->push_back({this, msg}); }
};

TEST(NativeMessageWindowTest, ReceiversGetTheirNumbersInPointerOrder)
{
    std::vector<std::pair<const Recorder*, uint32_t>> log;
    // Array elements have ascending addresses. Registering r[2] before r[0] makes pointer order
    // differ from registration order.
    Recorder r[3] = {Recorder(&log), Recorder(&log), Recorder(&log)};
    const WindowHandle w = NativeMessageWindow::registerDelegate(7, &r[2]);
    ASSERT_NE(w, 0u);
    EXPECT_EQ(NativeMessageWindow::registerDelegate(7, &r[0]), w);
    NativeMessageWindow::registerDelegate(8, &r[1]);

    std::thread([w] {
        EXPECT_TRUE(NativeMessageWindow::postMessage(w, 7, 0, 0));
        EXPECT_TRUE(NativeMessageWindow::postMessage(w, 9, 0, 0)); // no receiver: dropped quietly
    }).join();
    // Counts messages, not deliveries: 7 and 9 make two. The two log entries both come from 7,
    // which has two receivers.
    EXPECT_EQ(NativeMessageWindow::dispatchPending(), 2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, &r[0]);
    EXPECT_EQ(log[1].first, &r[2]);

    NativeMessageWindow::unregisterDelegate(42, &r[0]); // unknown number: the window stays
    EXPECT_EQ(NativeMessageWindow::currentWindow(), w);
    NativeMessageWindow::unregisterDelegate(7, &r[0]);
    NativeMessageWindow::unregisterDelegate(7, &r[2]);
    NativeMessageWindow::unregisterDelegate(8, &r[1]);
    EXPECT_EQ(NativeMessageWindow::currentWindow(), 0u);
    EXPECT_FALSE(NativeMessageWindow::postMessage(w, 7, 0, 0));
}

void nextFreeClassNames()
{
    // Takes the plain name, so the first window gets the suffix 1. That name stays taken after its
    // window has gone, and the second window gets 2.
    registerWindowClass("broadcast_window_"); // as a second copy of the module would
    std::vector<std::pair<const Recorder*, uint32_t>> log;
    Recorder r(&log);
    const WindowHandle first = NativeMessageWindow::registerDelegate(1, &r);
    const std::string firstName = NativeMessageWindow::className();
    NativeMessageWindow::unregisterDelegate(1, &r);
    const WindowHandle second = NativeMessageWindow::registerDelegate(1, &r);
    const std::string secondName = NativeMessageWindow::className();
    NativeMessageWindow::unregisterDelegate(1, &r);

    EXPECT_NE(first, second);
    const std::string base = "broadcast_window_";
    EXPECT_EQ(firstName, base + '\x01');
    EXPECT_EQ(secondName, base + '\x02');
}

// Class names stay taken for the life of the process: the first ones are those of a fresh process.
TEST(NativeMessageWindowTest, ANewWindowTakesTheNextFreeClassName)
{
    oru::test::runInAFreshProcess(nextFreeClassNames);
}

} // namespace
