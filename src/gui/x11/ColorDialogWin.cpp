/*
 * Runs a colour dialog by packing its colour into three bytes, handing them to a chooser backend
 * and unpacking the answer. The backend is the one installed for the whole process, else a new
 * ColorChooserX11 if an application exists. The dialog's colour changes only on confirmation.
 */
#include "gui/x11/ColorDialogWin.h"

#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/x11/ColorChooserX11.h"
#include "gui/x11/WindowWin32.h"

#include <algorithm>
#include <mutex>

namespace oru::gui {

namespace {

std::mutex s_backendMutex;
std::shared_ptr<ColorChooserBackend> s_backend;

std::uint32_t channel(float v)
{
    // Outside 0..1 the truncation would wrap to an unrelated byte.
    const float c = std::clamp(v, 0.0f, 1.0f);
    return std::uint32_t(c * 255.0f) & 0xFF;
}

} // namespace

ColorDialog::~ColorDialog() = default;

ColorChooserBackend::~ColorChooserBackend() = default;

void ColorDialogWin::setBackend(std::shared_ptr<ColorChooserBackend> backend)
{
    std::lock_guard<std::mutex> lock(s_backendMutex);
    s_backend = std::move(backend);
}

std::uint32_t ColorDialogWin::toColorValue(const ColorRGBAf& color)
{
    // Red takes the lowest byte: (1, 0.5, 0) gives 255, 127 and 0, packed as 0x007FFF.
    return channel(color.r) | (channel(color.g) << 8) | (channel(color.b) << 16);
}

ColorRGBAf ColorDialogWin::fromColorValue(std::uint32_t rgb)
{
    const float scale = 1.0f / 255.0f;
    return ColorRGBAf(float(rgb & 0xFF) * scale, float((rgb >> 8) & 0xFF) * scale,
                      float((rgb >> 16) & 0xFF) * scale, 1.0f);
}

int ColorDialogWin::show()
{
    // This copy keeps the backend alive and lets the lock go before the modal choose(), so
    // setBackend() does not block meanwhile.
    std::shared_ptr<ColorChooserBackend> backend;
    {
        std::lock_guard<std::mutex> lock(s_backendMutex);
        backend = s_backend;
    }
    if (!backend && hasApplication())
        backend = std::make_shared<ColorChooserX11>();
    if (!backend) {
        ORU_LOG(debug::LogError, "No colour chooser is available");
        return Cancelled;
    }
    std::uint32_t rgb = toColorValue(_color);
    if (!backend->choose(rgb, _owner ? _owner->handle() : 0))
        return Cancelled;
    _color = fromColorValue(rgb);
    return Confirmed;
}

} // namespace oru::gui
