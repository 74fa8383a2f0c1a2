#pragma once
// What runs script commands: the application controller. The scripting module sits below the
// application, so every change a command makes to the editor goes through these operations; the
// application base implements them. The defaults log that the editor offers no such operation,
// which is right for controllers that never run scripts. GUI thread only, except createCommand.

#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {
class IFilterModule;
}

namespace oru::plugin_common::scripting {

class Command;

class CommandReceiver
{
public:
    using ModuleList = std::vector<util::SharedPtr<filtermodule::IFilterModule>>;

    CommandReceiver() = default;
    CommandReceiver(const CommandReceiver&) = delete;
    CommandReceiver& operator=(const CommandReceiver&) = delete;
    virtual ~CommandReceiver();

    // Runs the command, which ends by emitting commandFinished with the id.
    virtual void executeCommand(const util::SharedPtr<Command>& command, std::uint64_t id);
    // parseCommand; a rejected line throws CommandNotFoundException. Any thread.
    virtual util::SharedPtr<Command> createCommand(const text::FastString& line);

    // The window's content as a TIFF file in the folder, written in the background.
    virtual void saveScreenshot(const text::FastString& folder);
    // Ends the editor with 1 without saving.
    virtual void quit();
    // The OK action: saves every image, then ends with 1. False when saving failed and the editor
    // is still open.
    virtual bool saveAndQuit();
    // Appends the names not listed yet.
    virtual void addImageFiles(const std::vector<text::FastString>& names);
    // All bits set when no image is current.
    virtual std::uint64_t currentImage() const;
    // False (and nothing changes) for an index past the image list.
    virtual bool selectImage(std::uint64_t index);
    // The save name of the image entry and of its open handler.
    virtual void setImageSaveName(std::uint64_t index, const text::FastString& name);
    // Position -1 saves outside the OK road; false when the image was not written.
    virtual bool saveImage(std::uint64_t index, std::int64_t position);
    // -1 fits the image to the view, else the stage of the zoom buttons' list; false without a
    // zoom control.
    virtual bool setZoomStage(int stage);
    virtual bool toggleZoom();
    virtual void setZoomCenter(double x, double y);
    virtual void setZoomFactor(double factor);
    // 0 to 4; the new mode is made from the current one.
    virtual void setPreviewMode(int id);
    // Applies the first preset of that exact name, as a filter list or as a style; false when no
    // preset has the name.
    virtual bool applyPresetByName(const text::FastString& name, bool asStyle);
    // The modules of the edited image, the last one on top.
    virtual ModuleList scriptFilterModules() const;
    // Calls done at once when the preview has no outstanding tile, else when its last one arrived.
    virtual void callWhenPreviewFinished(const util::Function0<void>& done);

    // Each image of the list: the photograph it was opened from and where saving it would write.
    struct ImageNames
    {
        text::FastString opened;
        text::FastString saveName;
    };
    virtual std::vector<ImageNames> scriptImageNames() const;

    // The files a script named as outputs. A script never writes over a photograph it opened
    // unless it named that very file.
    void rememberNamedOutput(const text::FastString& path);
    bool isNamedOutput(const text::FastString& path) const;

    // A command's end, with its id; emitted on the GUI thread.
    util::Signal<std::uint64_t> commandFinished;

private:
    std::vector<text::FastString> _namedOutputs;
};

// Whether the two names lead to one file: the same device and inode when both exist, else the
// same absolute path once "." and ".." are resolved.
bool isSameFile(const text::FastString& a, const text::FastString& b);

} // namespace oru::plugin_common::scripting
