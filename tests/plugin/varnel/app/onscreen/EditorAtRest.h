#pragma once

// What the editor's on-screen tests wait for instead of pauses: the GUI has handled the input sent
// so far, and the preview computes nothing.

#include "gui/x11/ApplicationWin32.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"
#include "platform/x11/X11Display.h"
#include "thread/JobDispatcher.h"

#include <X11/Xlib.h>

namespace oru::test::editor_at_rest {

// Returns once the GUI has handled every event the server sent it so far, the test's input among
// them: the server answers the sync after it has sent them.
inline void handleInput(gui::ApplicationWin32& app)
{
    ::Display* d = platform::x11::display();
    XSync(d, False);
    do
        app.processMessages(0);
    while (XPending(d) > 0);
}

// The preview computes nothing: every tile it asked for has arrived, and no GL job waits.
inline bool previewAtRest(gui::ApplicationWin32& app, plugin_common::ApplicationController& controller)
{
    handleInput(app);
    const auto handler = controller.imageHandler.value();
    const auto screen = handler ? handler->getScreenScaledImage() : nullptr;
    return screen && !screen->isBusy() && !thread::defaultJobDispatcher()->hasActiveJobs();
}

} // namespace oru::test::editor_at_rest
