/*
 * Builds the settings window and runs it: exec() prepares the window, wraps each page from the
 * factory in a collapsible section, connects the buttons and enters the modal loop. Buttons, keys
 * and the close box all end in finish(), which ends the loop and, for OK only, lets the pages
 * store. A section that opens first calls back into the dialog to collapse them all, which keeps a
 * single one open.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialog.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "gui/SnapPanel.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"
#include "plugin/common/gui/optionsdialog/OptionsFrame.h"
#include "plugin/common/gui/PluginTwirlerButton.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

constexpr double SectionHeaderHeight = 24;
constexpr double PageWidth = 300;
// The panel keeps its width and takes its hinted height.
constexpr std::int32_t CollapsesVertically = 2;
constexpr int kKeyEscape = 27;
constexpr int kKeyReturn = 13;

} // namespace

OptionsDialogSection::OptionsDialogSection(util::Function0<void> collapseOthers, OptionsDialogPage* page,
                                           bool collapsed)
    : _collapseOthers(std::move(collapseOthers)),
      _header(new PluginTwirlerButton(page->title().toUpper(), collapsed, false, true,
                                      FastString("TwirlerButtonBackgroundLight"), FastString("TwirlerButtonTextLight"),
                                      FastString("TwirlerButtonLeftLight"), FastString(),
                                      FastString("TwirlerButtonResetLight"), false,
                                      PluginTwirlerButton::TopLine | PluginTwirlerButton::BottomLine)),
      // Metrics of its own: the band is the header's own 24 high and the page sits flush below it.
      _panel(new gui::SnapPanel(CollapsesVertically, FastString("OptionsDialogBackground"), FastString("ToggleButton"),
                                FastString("OptionsDialogSection"))),
      _page(page)
{
}

// The section deletes all three itself, so neither the page nor the header may be handed to
// another owner.
OptionsDialogSection::~OptionsDialogSection()
{
    delete _page;
    delete _panel;
    delete _header;
}

void OptionsDialogSection::setUp(bool collapsed)
{
    _header->setHeaderHeight(SectionHeaderHeight);
    // The section that starts open gets a locked header, the same state that expand() leaves
    // behind.
    _header->setTwirlEnabled(collapsed);
    _panel->setAutoSize(true);
    _panel->setClient(_page);
    _panel->setCollapsed(collapsed, true);
    _header->setCollapsed(collapsed);
    _header->setResetButtonVisible(!collapsed);
    _panel->setHeaderWidget(_header);
    // The panel gives the header its width; sizing itself to its content would narrow the band.
    _header->setAutoSize(false);
    // Both signals are connected after the first state is set, so the setCollapsed calls above
    // cannot run expand(). The handlers hold a plain pointer to this section, which therefore must
    // not be copied or moved.
    _header->OnReset.connect([this] { _page->setDefaults(); });
    _header->OnCollapsedChanged.connect([this](const int& nowCollapsed) { expand(nowCollapsed); });
}

void OptionsDialogSection::expand(int collapsed)
{
    if (collapsed)
        return;
    // This collapses every section, the present one included, so it has to come before the opening
    // below. If the third of three is clicked, all three are closed and then the third opens; in
    // the reverse order none would stay open.
    if (!_collapseOthers.empty())
        _collapseOthers();
    _panel->setCollapsed(false, false);
    _header->setResetButtonVisible(true);
    _header->setCollapsed(false);
    // An open section cannot be closed by its own header: another one's opening closes it.
    _header->setTwirlEnabled(false);
}

void OptionsDialogSection::collapse()
{
    _panel->setCollapsed(true, false);
    _header->setResetButtonVisible(false);
    _header->setCollapsed(true);
    _header->setTwirlEnabled(true);
}

int OptionsDialog::windowFlags(bool isPhotoshopHost)
{
    // Drawn by the renderer like the editor: the software canvas of other windows here has no
    // rounded faces. Safe mode still draws in software.
    return (isPhotoshopHost ? HostWindowFlags : StandaloneWindowFlags) | gui::WindowForceGpu;
}

util::SharedPtr<OptionsDialog> OptionsDialog::create(gui::Window* parent, OptionsDialogPageFactoryInterface* factory,
                                                     const WindowCreator& createWindow, bool isPhotoshopHost)
{
    return util::SharedPtr<OptionsDialog>(new OptionsDialog(parent, factory, createWindow, isPhotoshopHost));
}

// An empty creator, or one that answers null, leaves the dialog without a window; exec() then
// returns Cancel.
OptionsDialog::OptionsDialog(gui::Window* parent, OptionsDialogPageFactoryInterface* factory,
                             const WindowCreator& createWindow, bool isPhotoshopHost)
    : _window(createWindow ? createWindow(windowFlags(isPhotoshopHost), parent) : nullptr),
      _frame(new OptionsFrame()),
      _factory(factory)
{
    ORU_ASSERT(_window);
}

OptionsDialog::~OptionsDialog()
{
    // The order matters: with the connections gone first, no signal can reach finish() during the
    // teardown. The frame goes while the window it was added to still exists, and the sections go
    // last because their panels were added to the frame.
    _connections.clear();
    _frame.reset();
    _window.reset();
    _sections.clear();
}

int OptionsDialog::exec()
{
    setUpWindow();
    addPages();
    connectButtons();
    return _window ? _window->showModal() : int(Cancel);
}

void OptionsDialog::setUpWindow()
{
    if (!_window)
        return;
    _window->setTitle(i18n::translate(FastString("Settings")));
    _window->setSize(math::Vec2i(500, 440), true);
    if (gui::GenericViewport* viewport = _window->viewport()) {
        // The viewport gets a plain pointer; the frame still belongs to the dialog.
        viewport->rootWidget()->addChild(_frame.get());
        // Escape is CANCEL and Return is OK, wherever the focus is, unless the focused control uses
        // the key itself.
        _connections.emplace_back(viewport->keyPressed.connect([this](const gui::KeyEvent& e) {
            // With a modifier held, Return and Escape do nothing here.
            if (e.modifiers != 0)
                return;
            if (e.key == kKeyEscape)
                finish(Cancel);
            else if (e.key == kKeyReturn)
                finish(Ok);
        }));
    }
    _connections.emplace_back(_window->OnClose.connect([this] { finish(Cancel); }));
}

void OptionsDialog::addPages()
{
    if (!_factory)
        return;
    // The order of the ids is the order of the sections and later of the storing. An id for which
    // the factory makes no page is skipped.
    for (std::int32_t id : _factory->pageIds())
        if (OptionsDialogPage* page = _factory->createPage(id))
            addPage(page);
}

void OptionsDialog::connectButtons()
{
    _connections.emplace_back(_frame->connectOk([this](const int&) { finish(Ok); }));
    _connections.emplace_back(_frame->connectCancel([this](const int&) { finish(Cancel); }));
}

void OptionsDialog::finish(int result)
{
    // A second press while the loop winds down must not store the pages twice.
    if (_finished)
        return;
    // Set before endModal, so that a close signal raised while the window ends finds the work done
    // and returns.
    _finished = true;
    if (_window)
        _window->endModal(result);
    if (result != Ok)
        return;
    for (const util::SharedPtr<OptionsDialogSection>& section : _sections)
        section->page()->store();
}

void OptionsDialog::collapseAll()
{
    for (const util::SharedPtr<OptionsDialogSection>& section : _sections)
        section->collapse();
}

void OptionsDialog::addPage(OptionsDialogPage* page)
{
    // One header is reserved for each id, so that the headers stay in view beside the open page.
    // With three ids the page gets the content height less 72. Without a factory a single header
    // is assumed.
    const double pageCount = _factory ? double(_factory->pageIds().size()) : 1.0;
    page->resize(PageWidth, _frame->contentHeight() - SectionHeaderHeight * pageCount);
    // Only the first section added starts open.
    const bool collapsed = !_sections.empty();
    util::SharedPtr<OptionsDialogSection> section(
        new OptionsDialogSection([this] { collapseAll(); }, page, collapsed));
    section->setUp(collapsed);
    _sections.push_back(section);
    _frame->add(section->panel(), gui::FrameLayout::Top);
}

} // namespace oru::plugin_common
