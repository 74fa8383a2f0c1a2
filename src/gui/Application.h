#pragma once
// The GUI toolkit's single application object, as far as the filter modules need it: which thread
// is the GUI thread and where the resource folder is. The GUI core widens this class with its real
// interface; until then a test or the host installs its own subclass.

#include "assert/Assert.h"
#include "text/FastString.h"

#include <memory>

namespace oru::gui {

class Application
{
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    virtual bool isGuiThread() const = 0;
    // The folder "resource" of the program.
    virtual text::FastString resourceFolder() const = 0;
};

namespace detail {
inline std::unique_ptr<Application>& applicationSlot()
{
    static std::unique_ptr<Application> s_app;
    return s_app;
}
} // namespace detail

inline bool hasApplication() { return detail::applicationSlot() != nullptr; }

// Null (with an assertion) when none exists.
inline Application* application()
{
    Application* app = detail::applicationSlot().get();
    const bool s_app = app != nullptr;
    ORU_ASSERT(s_app);
    return app;
}

// Takes the object over and deletes the one installed before; null destroys the application.
inline void setApplication(std::unique_ptr<Application> app) { detail::applicationSlot() = std::move(app); }
inline void destroyApplication() { detail::applicationSlot().reset(); }

inline bool isGuiThreadOrNoApplication()
{
    Application* app = detail::applicationSlot().get();
    return !app || app->isGuiThread();
}

} // namespace oru::gui
