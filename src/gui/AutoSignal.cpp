#include "gui/AutoSignal.h"

#include "gui/Application.h"

namespace oru::gui::AutoSignal_Detail_ {

bool destructorCheck()
{
    return isGuiThreadOrNoApplication();
}

bool onGuiThread()
{
    return !hasApplication() || application()->isGuiThread();
}

void postToGuiThread(const util::Function0<void>& call)
{
    if (hasApplication())
        application()->callOnMainThread(call);
    else
        call();
}

void runOnGuiThreadAndWait(const util::Function0<void>& call)
{
    if (hasApplication())
        application()->callOnMainThreadAndWait(call);
    else
        call();
}

} // namespace oru::gui::AutoSignal_Detail_
