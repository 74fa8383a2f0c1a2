/*
 * Shows the active graphics card and the switch for filtering on it. Each fact comes from a
 * function in the context if one is set, otherwise from the system or the renderer, and gaps in
 * the card's data are filled before the text is made. The switch is set by load() from the
 * configuration or a computed default, and store() writes it back and applies it. A card that
 * cannot be used disables the switch, and load() respects that.
 */
#include "plugin/common/gui/optionsdialog/OptionsDialogGPUSettingsPage.h"

#include "debug/Log.h"
#include "gpu/Renderer.h"
#include "gui/Application.h"
#include "gui/Checkbox.h"
#include "gui/Label.h"
#include "i18n/Translate.h"
#include "text/Format.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString GpuSettings("GPU settings");
const FastString GpuKey("gpu");

// Keeps the width of the label's size hint.
constexpr std::int32_t LimitWidth = 1;

// Without system information the answer is a default GpuInfo, whose empty fields completedGpu()
// may still fill.
eos::GpuInfo activeGpu(const OptionsDialogContext& context)
{
    if (!context.activeGpu.empty())
        return context.activeGpu();
    std::unique_ptr<eos::SystemInformation> information(eos::SystemInformation::create());
    return information ? information->activeGpu() : eos::GpuInfo();
}

FastString format(const FastString& pattern, const FastString& a)
{
    return (text::makeStringBufferFormat(pattern.c_str()) % a).str();
}

std::vector<FastString> rendererStrings(const OptionsDialogContext& context)
{
    if (!context.rendererStrings.empty())
        return context.rendererStrings();
    const util::SharedPtr<gpu::Renderer> r = gpu::renderer();
    // No renderer gives an empty list; completedGpu() checks the size before it takes a string.
    return r ? r->getInfoStrings() : std::vector<FastString>();
}

std::uint64_t systemMemory(const OptionsDialogContext& context)
{
    if (!context.systemMemory.empty())
        return context.systemMemory();
    std::unique_ptr<eos::SystemInformation> information(eos::SystemInformation::create());
    // A negative size is raised to 0 before the conversion; as an unsigned number, -1 would become
    // an enormous amount of memory.
    return information ? std::uint64_t(std::max<std::int64_t>(information->memory().totalPhysical, 0)) : 0;
}

} // namespace

// Only fills what is empty or zero, so what the system reported wins. For the strings "V", "R" and
// "4.6", a missing description becomes "R" and a missing driver version "4.6".
eos::GpuInfo OptionsDialogGPUSettingsPage::completedGpu(eos::GpuInfo gpu, const std::vector<FastString>& rendererStrings,
                                                        bool softwareRenderer, std::uint64_t systemMemory)
{
    // The renderer's strings: vendor, renderer, version.
    if (gpu.description.empty() && rendererStrings.size() > 1)
        gpu.description = rendererStrings[1];
    if (gpu.driverVersion.empty() && rendererStrings.size() > 2)
        gpu.driverVersion = rendererStrings[2];
    // A rasteriser on the processor draws in the machine's memory.
    if (gpu.videoMemory == 0 && softwareRenderer)
        gpu.videoMemory = systemMemory;
    return gpu;
}

FastString OptionsDialogGPUSettingsPage::modelText(const eos::GpuInfo& gpu)
{
    const FastString vendor = eos::SystemInformation::vendorName(gpu.vendorId);
    const bool knownVendor = vendor != FastString("Unknown");
    // Without a description the vendor's name is all there is, even if that is "Unknown".
    if (gpu.description.empty())
        return vendor;
    return knownVendor ? vendor + FastString(", ") + gpu.description : gpu.description;
}

// The widgets are made with plain new and then handed on: the labels and the checkbox to the
// layout, the layout to the page. The pointers kept here do not own them.
OptionsDialogGPUSettingsPage::OptionsDialogGPUSettingsPage(const OptionsDialogContext& context)
    : _context(context),
      _content(new gui::FrameLayout()),
      _checkbox(new gui::Checkbox(FastString(), FastString("Checkbox"), FastString("Checkbox"), true)),
      _warning(new gui::Label()),
      _info(new gui::Label())
{
    _checkbox->setCaption(i18n::translate(FastString("Use GPU for image processing")));
    _checkbox->applyStyleName(FastString("ZuCheckboxLight"));
    _checkbox->setToolTip(i18n::translate(FastString("Click to use your graphics card to help process your image")));
    _checkbox->resize(80, 18);

    const bool usable = gpuUsable();

    // The text is set in either case; further down the label is only shown or hidden.
    _warning->setCaption(format(i18n::translate(FastString(
                                    "The available graphics card does not meet the requirements and therefore has "
                                    "been disabled. %* will process the images using the CPU.")),
                                _context.productName));
    _warning->setTextColor(gui::ColorRGBAf(0.26f, 0.26f, 0.26f, 1.0f));
    _warning->setWrapMode(2);
    _warning->setTextStyle(1);
    _warning->setMinimumSize(gui::GuiVec2(470, 200));
    _warning->setMaximumSize(gui::GuiVec2(470, 200));

    _info->setTextStyle(1);
    const eos::GpuInfo gpu = completedGpu(activeGpu(_context), rendererStrings(_context), softwareRenderer(),
                                          systemMemory(_context));
    const FastString model = modelText(gpu);
    // Shifting by 20 divides the bytes by 1048576 and drops the fraction: 8589934592 bytes give
    // 8192, and less than one megabyte gives 0.
    const FastString memory = FastString::fromUInt(gpu.videoMemory >> 20, 10);
    // The values are fed in the order model, memory, driver, so a translation has to keep its
    // three placeholders in that order.
    FastString info = (text::makeStringBufferFormat(i18n::translate(
                           FastString("Info about the active GPU\n\tModel: %*\n\tMemory: %* MB\n\tDriver: %*")).c_str()) %
                       model % memory % gpu.driverVersion)
                          .str();
    // The safe mode notice goes in front, separated from the card's data by a blank line.
    if (gui::hasApplication() && gui::application()->safeMode)
        info = i18n::translate(FastString("Attention! Running in safe mode")) + FastString("\n\n") + info;
    _info->setCaption(info);

    _content->addOwned(_info, Top, 14, 14, 10, 10, LimitWidth);
    _content->setOwnedClient(_warning, 14, 14, 10, 10, LimitWidth);
    _content->addOwned(_checkbox, Top, 14, 14, 30, 2, 0);
    setOwnedClient(_content);

    // Has to happen before load(), which reads the enabled state to decide whether the box may be
    // checked.
    if (!usable) {
        _checkbox->setChecked(false, true);
        _checkbox->setEnabled(false);
        _warning->show();
    } else {
        _warning->hide();
    }
    load();
    setAutoSize(false);
}

OptionsDialogGPUSettingsPage::~OptionsDialogGPUSettingsPage() = default;

bool OptionsDialogGPUSettingsPage::gpuUsable() const
{
    // A context without this function counts as a card that cannot be used.
    return !_context.gpuFilteringPossible.empty() && _context.gpuFilteringPossible();
}

bool OptionsDialogGPUSettingsPage::softwareRenderer() const
{
    return _context.softwareRenderer.empty() ? gpu::isSoftwareRenderer() : _context.softwareRenderer();
}

FastString OptionsDialogGPUSettingsPage::title() const
{
    return i18n::translate(FastString("GPU"));
}

void OptionsDialogGPUSettingsPage::load()
{
    const bool hasRenderer = _context.hasRenderer.empty() ? bool(gpu::renderer()) : _context.hasRenderer();
    // Filters on a rasteriser that runs on the processor are slower than the CPU filters.
    bool value = !softwareRenderer();
    // Without a renderer the default is off, but a stored choice can still override it below.
    if (!hasRenderer) {
        ORU_LOG(debug::LogError, "Unable to aquire Renderer object to get system description.");
        value = false;
    }
    const util::SharedPtr<Configuration> configuration = _context.lockConfiguration();
    // The group's presence means that a choice may have been stored, and it then beats the
    // computed default. With a software renderer the default is off, yet a stored true gives on.
    // If the key is missing, the default is kept.
    if (configuration && configuration->groupIndex(GpuSettings) >= 0)
        value = configuration->getBool(GpuSettings, GpuKey, value);
    // A disabled box stays unchecked whatever the configuration says.
    _checkbox->setChecked(_checkbox->isEnabled() && value, true);
}

void OptionsDialogGPUSettingsPage::store()
{
    const util::SharedPtr<Configuration> configuration = _context.lockConfiguration();
    // Without a configuration the choice is not applied either.
    if (!configuration)
        return;
    // Creates the group if need be; from then on load() finds it and prefers the stored value to
    // the computed one.
    const int group = configuration->findOrAddGroup(GpuSettings);
    configuration->setBool(group, GpuKey, _checkbox->isChecked());
    // At once, not from the next start.
    if (!_context.applyGpuFiltering.empty())
        _context.applyGpuFiltering(_checkbox->isChecked());
}

void OptionsDialogGPUSettingsPage::setDefaults()
{
    // Changes the box alone; the configuration and the running filters follow when the page is
    // stored.
    _checkbox->setChecked(gpuUsable() && !softwareRenderer(), true);
}

} // namespace oru::plugin_common
