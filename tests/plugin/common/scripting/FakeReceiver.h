/*
 * Stands in for the editor: the overrides that act turn their arguments into a line of text in
 * calls, and a few fields set by the test decide what they return. Work handed over through post()
 * goes into queue and runs on whichever thread is inside runGuiUntil(). One mutex guards calls and
 * queue, because another thread may post while the test looks at them. A wait for the preview
 * either finishes at once or is parked in pendingPreview until the test fires it.
 */
#pragma once
// A command receiver that records what the commands ask of the editor, one entry per call, and a
// GUI thread of its own: calls handed to it wait in a queue until the test runs them.

#include "plugin/common/scripting/Command.h"
#include "plugin/common/scripting/CommandReceiver.h"
#include "plugin/common/scripting/ScriptExecutor.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace oru::test {

struct FakeReceiver : plugin_common::scripting::CommandReceiver
{
    using FastString = text::FastString;

    void saveScreenshot(const FastString& folder) override { record("screenshot " + folder.toStdString()); }
    void quit() override { record("quit"); }
    bool saveAndQuit() override
    {
        record("saveAndQuit");
        return saveSucceeds;
    }
    void addImageFiles(const std::vector<FastString>& names) override
    {
        std::string text = "add";
        for (const FastString& name : names)
            text += " " + name.toStdString();
        record(text);
        imageCount += names.size();
    }
    std::uint64_t currentImage() const override { return current; }
    // The request is recorded before the range check, so a refused index appears in calls too.
    // With imageCount 1, index 0 is taken, while index 1 returns false and leaves current as it
    // was.
    bool selectImage(std::uint64_t index) override
    {
        record("select " + std::to_string(index));
        if (index >= imageCount)
            return false;
        current = index;
        return true;
    }
    void setImageSaveName(std::uint64_t index, const FastString& name) override
    {
        record("saveName " + std::to_string(index) + " '" + name.toStdString() + "'");
    }
    bool saveImage(std::uint64_t index, std::int64_t position) override
    {
        record("save " + std::to_string(index) + " " + std::to_string(position));
        return saveSucceeds;
    }
    bool setZoomStage(int stage) override
    {
        record("stage " + std::to_string(stage));
        return true;
    }
    bool toggleZoom() override
    {
        record("toggle");
        return true;
    }
    void setZoomCenter(double x, double y) override { record("center " + number(x) + " " + number(y)); }
    void setZoomFactor(double factor) override { record("factor " + number(factor)); }
    void setPreviewMode(int id) override { record("mode " + std::to_string(id)); }
    // Succeeds for the name "known" alone, so a script can provoke a failed command with another
    // name.
    bool applyPresetByName(const FastString& name, bool asStyle) override
    {
        record((asStyle ? "style " : "preset ") + name.toStdString());
        return name == FastString("known");
    }
    ModuleList scriptFilterModules() const override { return modules; }
    std::vector<ImageNames> scriptImageNames() const override { return images; }
    void callWhenPreviewFinished(const util::Function0<void>& done) override
    {
        record("waitPreview");
        if (previewIdle)
            done();
        else
            pendingPreview.push_back(done);
    }

    // %g drops trailing zeros, so 2.0 is recorded as "factor 2" and 0.5 as "0.5".
    static std::string number(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    void record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
    }
    std::vector<std::string> recorded() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // The executor's hand-over to the GUI thread.
    plugin_common::scripting::ScriptExecutor::GuiPost post()
    {
        // The lambda keeps a bare this, so the receiver must outlive everything that may still
        // post.
        return [this](const util::Function0<void>& call) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                queue.push_back(call);
            }
            wake.notify_all();
        };
    }
    // Runs the queued calls, as the GUI thread would, until the condition holds or two seconds pass
    // without one.
    template <class Condition>
    bool runGuiUntil(const Condition& done, double idleSeconds = 2.0)
    {
        for (;;) {
            if (done())
                return true;
            util::Function0<void> call;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The idle time starts afresh for each call. On a timeout done() is asked once
                // more, since another thread may have made it true without queueing anything.
                if (!wake.wait_for(lock, std::chrono::duration<double>(idleSeconds), [this] { return !queue.empty(); }))
                    return done();
                call = queue.front();
                queue.pop_front();
            }
            // Runs with the mutex released: the call may end in record(), which takes the same
            // non-recursive mutex and would deadlock.
            call();
        }
    }
    size_t queuedCalls() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<util::Function0<void>> queue;
    std::vector<std::string> calls;
    std::vector<util::Function0<void>> pendingPreview;
    ModuleList modules;
    std::vector<ImageNames> images;
    // The largest 64-bit value, which stands for no selection until selectImage() succeeds.
    std::uint64_t current = ~std::uint64_t(0);
    std::uint64_t imageCount = 0;
    bool saveSucceeds = true;
    bool previewIdle = true;
};

} // namespace oru::test
