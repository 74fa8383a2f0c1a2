#pragma once
// The host-side half of the product application: the filter instance that started it, the editor's
// exit code and the run's error result, and the two warnings that explain why the brush or a
// separate layer is not available.

#include <cstdint>

namespace oru::gui {
class Window;
}

namespace oru::photoshop {

class PhotoshopFilterInterface;

class PSPluginApplication
{
public:
    // Exit codes of the editor in the host.
    enum : std::int32_t
    {
        ExitOk = 1,
        ExitCancel = 2,
        ExitBrush = 1000,
        ExitSeparateLayer = 1001,
    };

    explicit PSPluginApplication(PhotoshopFilterInterface* instance);
    PSPluginApplication(const PSPluginApplication&) = delete;
    PSPluginApplication& operator=(const PSPluginApplication&) = delete;
    virtual ~PSPluginApplication();

    PhotoshopFilterInterface* filterInstance() const { return _filterInstance; }
    std::int32_t exitCode() const { return _exitCode; }
    void setExitCode(std::int32_t code) { _exitCode = code; }
    std::int32_t errorResult() const { return _errorResult; }
    void setErrorResult(std::int32_t code) { _errorResult = code; }

    // Considered once per application: shown for a smart-object layer in a run with the editor,
    // unless the user ticked "Do not show again".
    void showSmartObjectWarning(gui::Window* window);
    void showCreateLayerWarning(gui::Window* window);

protected:
    // Runs the warning dialog; tests replace it. Answers whether "Do not show again" was ticked.
    virtual bool runWarning(gui::Window* window, const char* stickyKey, const char* message);

private:
    void warn(gui::Window* window, const char* stickyKey, const char* message);

    PhotoshopFilterInterface* _filterInstance;
    std::int32_t _exitCode = 0;
    bool _smartObjectWarningHandled = false;
    std::int32_t _errorResult = 0;
};

} // namespace oru::photoshop
