// Playbacks over the plug-in's entry on a pool the system refused threads (1, 2 and 4 workers and
// no further thread of the product's own): each loads, pre-processes and saves the picture a full
// pool gives, without waiting for good on the way. A run that does not end is reported as such
// and ends the program, which could not end otherwise.

#include "plugin/varnel/host_integration/photoshop/filter/FilterMain.h"
#include "plugin/varnel/host_integration/photoshop/filter/onscreen/FilterSessionHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "HostCore.h"
#include "support/ShortDefaultPool.h"

namespace oru::test {
namespace playback_on_a_short_pool_test {
namespace {

constexpr int kWidth = 900;
constexpr int kHeight = 700;

// Ends the process when a playback has not returned in its time.
class Watchdog
{
public:
    explicit Watchdog(std::string what) : _what(std::move(what)), _thread([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _done = true;
        }
        _cond.notify_all();
        _thread.join();
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_cond.wait_for(lock, std::chrono::seconds(300), [this] { return _done; })) {
            std::fprintf(stderr, "%s did not end: it waits for good\n", _what.c_str());
            std::fflush(stderr);
            ::_exit(1);
        }
    }

    std::string _what;
    std::mutex _mutex;
    std::condition_variable _cond;
    bool _done = false;
    std::thread _thread;
};

class PlaybackOnAShortPool : public ::testing::Test
{
protected:
    void SetUp() override { _home = filter_session::makeHome("/tmp/oru_short_pool_XXXXXX"); }
    void TearDown() override { std::system(("rm -rf '" + _home + "'").c_str()); }

    // One playback of the last confirmed setting (none here: the default look) on a gradient;
    // answers the picture written, empty when the filter failed.
    std::vector<std::uint8_t> playBack()
    {
        hostapp::HostCore core(kWidth, kHeight, 1, false);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int rgb[3] = {x * 255 / (kWidth - 1), y * 255 / (kHeight - 1), (x + y) % 256};
                for (int c = 0; c < 3; ++c)
                    core.pixel(x, y)[c] = std::uint8_t(rgb[c]);
            }
        core.setPlayInfo(0);
        std::intptr_t data = 0;
        const auto call = [&](std::int16_t selector) {
            std::int16_t result = 0x7777;
            filterMain(selector, core.record(), &data, &result);
            return result;
        };
        for (std::int16_t selector : {1, 2, 3}) {
            const std::int16_t r = call(selector);
            EXPECT_EQ(r, 0) << "selector " << selector;
            if (r != 0)
                return {};
        }
        EXPECT_EQ(call(5), 0);
        core.commitOutput();
        std::vector<std::uint8_t> picture;
        picture.reserve(std::size_t(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    picture.push_back(core.pixel(x, y)[c]);
        return picture;
    }

    std::string _home;
};

} // namespace

TEST_F(PlaybackOnAShortPool, EachPlaybackSavesThePictureAFullPoolGives)
{
    std::vector<std::uint8_t> expected;
    {
        Watchdog watchdog("the playback on a full pool");
        expected = playBack();
    }
    ASSERT_FALSE(expected.empty());
    for (const int workers : {1, 2, 4}) {
        for (int run = 0; run < 4; ++run) {
            const std::string what = "playback " + std::to_string(run) + " on " + std::to_string(workers) + " workers";
            SCOPED_TRACE(what);
            ShortDefaultPool shortPool(workers);
            ASSERT_EQ(shortPool.pool->workerCount(), workers);
            std::vector<std::uint8_t> written;
            {
                Watchdog watchdog(what);
                written = playBack();
            }
            ASSERT_EQ(written.size(), expected.size());
            std::size_t differ = 0;
            for (std::size_t i = 0; i < written.size(); ++i)
                differ += written[i] != expected[i];
            EXPECT_EQ(differ, 0u) << "samples of " << written.size();
        }
    }
}

} // namespace playback_on_a_short_pool_test
} // namespace oru::test
