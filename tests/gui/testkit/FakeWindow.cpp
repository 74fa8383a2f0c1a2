/*
 * Stands in for a real window by storing what it is told and, for modal use, by running a polling
 * loop on the calling thread. endModal and showModal meet in _hasResult and _result: the first
 * fills them, the second waits for them and empties them on the way out, so each result serves one
 * run.
 */
#include "gui/testkit/FakeWindow.h"

#include "gui/Application.h"
#include "gui/testkit/FakeViewport.h"

#include <chrono>
#include <thread>

namespace oru::gui::testkit {

FakeWindow::FakeWindow(bool gpu, int windowFlags, Window* parentWindow)
    : flags(windowFlags), parent(parentWindow), _gpu(gpu)
{
}

// Defined here because the unique_ptr needs the full FakeViewport type to delete it, and the
// header only declares that class.
FakeWindow::~FakeWindow() = default;

void FakeWindow::show()
{
    shown = true;
}

void FakeWindow::hide(bool notify)
{
    shown = false;
    if (notify)
        OnHidden.emit();
}

void FakeWindow::setSize(math::Vec2i s, bool)
{
    _size = s;
    sizes.push_back(s);
    if (_viewport)
        _viewport->root()->resize(GuiVec2(s.x, s.y));
}

void FakeWindow::setTitle(const text::FastString& title)
{
    _title = title;
    titles.push_back(title.toStdString());
}

text::FastString FakeWindow::title() const
{
    return _title;
}

void FakeWindow::setIcon(const text::FastString& path)
{
    iconPath = path.toStdString();
}

void FakeWindow::endModal(int result)
{
    // Zero means no result, so the loop goes on.
    if (result == 0)
        return;
    _hasResult = true;
    _result = result;
    if (hasApplication())
        application()->wakeUp();
}

int FakeWindow::showModal()
{
    ++modalRuns;
    ++_modalDepth;
    shown = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(modalTimeoutMilliseconds);
    // A result given before the run is returned at once.
    while (!_hasResult) {
        if (onModalPass)
            onModalPass(*this);
        // Checked after each step that may call endModal, so a result given by the hook ends the
        // run without another work pass or sleep.
        if (_hasResult)
            break;
        if (hasApplication())
            application()->processPendingWork();
        if (_hasResult)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The same value abortModal gives, so modalResults alone can't tell a timeout from an
            // abort.
            _result = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const int result = _result;
    _hasResult = false;
    _result = 0;
    --_modalDepth;
    shown = false;
    modalResults.push_back(result);
    return result;
}

GenericViewport* FakeWindow::viewport() const
{
    // Made on first request with the size known by then; until that, fakeViewport() is null and
    // setSize just records.
    if (!_viewport) {
        auto* self = const_cast<FakeWindow*>(this);
        self->_viewport.reset(new FakeViewport(GuiVec2(_size.x, _size.y)));
    }
    return _viewport.get();
}

} // namespace oru::gui::testkit
