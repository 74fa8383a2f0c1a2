#pragma once
// The product's filter instance: the one object that lives from the host's Parameters or Prepare
// call to Finish. It brings up the services the product needs inside the host (constants store,
// folders, configuration, log, module, GUI application), runs the product application with the
// editor's modal window or without a window, and records the outcome in the host's descriptor.
// Host thread only, which is also the GUI and GL thread.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"
#include "util/SharedPtr.h"

namespace oru::eos {
class Module;
}

namespace oru::plugin_common {
class PluginConstantsStore;
class InitCleanupBase;
} // namespace oru::plugin_common

namespace oru::varnel {

class ApplicationPhotoshop;

// The editor did not open: another editor or script run holds its settings folder. what() is the
// one-line cause, naming the folder.
class SettingsInUseError : public std::runtime_error
{
public:
    explicit SettingsInUseError(const std::string& cause) : std::runtime_error(cause) {}
};

// The run stopped before any result, for a cause the person has to deal with (an image the editor
// refuses, no display for the editor). what() is the one-line cause.
class RunStoppedError : public std::runtime_error
{
public:
    explicit RunStoppedError(const std::string& cause) : std::runtime_error(cause) {}
};

class PhotoshopVarnel : public photoshop::PhotoshopFilterInterface
{
public:
    // record is empty for About.
    PhotoshopVarnel(const photoshop::PhotoshopFilterRecord::Ptr& record, std::intptr_t* data,
                    std::int16_t* result);
    ~PhotoshopVarnel() override;

    std::int32_t runAbout() override;
    std::int32_t runWithDialog() override;
    std::int32_t runWithoutDialog() override;
    // RGB with 8 or 16 bits per channel.
    bool supportsImageMode(std::int32_t mode) const override;
    std::int64_t bufferSpaceFor(std::int64_t maxSpace) const override;

    // Posted into the editor's modal loop: applies what the descriptor recorded.
    static void applyRecordedState(PhotoshopVarnel* instance);

    std::int32_t exitCode() const { return _exitCode; }
    const util::SharedPtr<ApplicationPhotoshop>& application() const { return _app; }

    // Called on the GUI thread once the editor's window is up in a run with the dialog, after the
    // recorded state was applied; lets a test or a driving program act as the user. Empty: none.
    using DialogHook = std::function<void(ApplicationPhotoshop&)>;
    static void setDialogHook(DialogHook hook);

private:
    std::int32_t launchApplication(int startMode);
    void makeFirstImageCurrent();
    // Throws RunStoppedError when the run without the editor met an error it would have shown.
    void throwPlaybackError() const;

    std::int32_t _exitCode = 0;
    util::SharedPtr<eos::Module> _module;
    util::SharedPtr<plugin_common::PluginConstantsStore> _constants;
    util::SharedPtr<plugin_common::InitCleanupBase> _initCleanup;
    util::SharedPtr<ApplicationPhotoshop> _app;
};

// The Prepare buffer space from "INTERN"/"maxMemPS": 0 when unset; a negative value v leaves
// -v - 1 bytes of maxSpace to the host; a positive one asks for at most maxSpace less 10 MiB.
std::int64_t configuredBufferSpace(std::int64_t maxSpace);

} // namespace oru::varnel
