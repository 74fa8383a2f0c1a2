/*
 * Answers message boxes without showing one, starts the renderer on request and installs the test
 * application for a scope.
 */
#include "gui/testkit/TestApplication.h"

#include "gpu/Renderer.h"
#include "gpu/gl2/LoadRenderer.h"

namespace oru::gui::testkit {

int TestApplication::messageBox(int icon, int buttons, const text::FastString& caption,
                                const text::FastString& text, Window* parent)
{
    int answer = 0;
    if (automaticMessageBoxAnswer(icon, buttons, caption, text, parent, answer))
        return answer;
    // Boxes answered automatically have already returned and aren't counted.
    ++messageBoxesShown;
    return nextMessageBoxAnswer;
}

bool TestApplication::initializePlatform()
{
    calls.push_back("initializePlatform");
    if (!loadRendererOnStart)
        return false;
    return gpu::loadRenderer(gpu::GLContextType());
}

ScopedTestApplication::ScopedTestApplication() : _app(new TestApplication)
{
    // The unique_ptr hands ownership over; _app only observes the object.
    setApplication(std::unique_ptr<Application>(_app));
}

ScopedTestApplication::~ScopedTestApplication()
{
    destroyApplication();
}

} // namespace oru::gui::testkit
