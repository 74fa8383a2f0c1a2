#pragma once
// A top-level window of the toolkit, as far as the application object needs it. The window layer
// widens this class.

namespace oru::gui {

class Window
{
public:
    virtual ~Window();
    // Whether the window draws through its own OpenGL context.
    virtual bool usesGpu() const = 0;
};

} // namespace oru::gui
