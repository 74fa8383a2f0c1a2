#pragma once
// Which pages the settings dialog shows, and makes them. The dialog's library sits below the
// application, so what the pages need of it (the product configuration, the host's flags, the
// pages built above this library) comes in through the context.

#include "eos/SystemInformation.h"
#include "plugin/common/io/Configuration.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"

#include <cstdint>
#include <vector>

namespace oru::plugin_common {

class OptionsDialogPage;

enum OptionsDialogPageId : std::int32_t
{
    GeneralSettingsPageId = 0,
    GpuSettingsPageId = 1,
    AfterOkClickSettingsPageId = 2,
    SaveSettingsPageId = 3,
    SendDataSettingsPageId = 4,
};

struct OptionsDialogContext
{
    // The product configuration; pages show their defaults and store nothing once it is gone.
    util::WeakPtr<Configuration> configuration;
    text::FastString productName;
    bool isPhotoshopHost = true;
    bool offersAfterOkChoice = false;
    // Empty: the running application's.
    text::FastString resourceFolder;
    // Whether GPU filtering works here (the test shader compiles); unset counts as no.
    util::Function0<bool> gpuFilteringPossible;
    // Whether a renderer exists; unset asks the process's renderer.
    util::Function0<bool> hasRenderer;
    // The graphics adapter in use; unset asks the system information.
    util::Function0<eos::GpuInfo> activeGpu;
    // Whether the renderer is a rasteriser on the processor (no graphics card); unset asks the
    // process's renderer. The switch is then off unless a person turned it on.
    util::Function0<bool> softwareRenderer;
    // The renderer's name, OpenGL version and the machine's memory, for what the adapter leaves
    // unsaid; unset asks the process's renderer and system.
    util::Function0<std::vector<text::FastString>> rendererStrings;
    util::Function0<std::uint64_t> systemMemory;
    // Switches the running filters to the GPU or the CPU when the page is stored.
    util::Function1<void, bool> applyGpuFiltering;
    // Makes the pages that live above this library (after-OK, send-data); null for an id it lacks.
    util::Function1<OptionsDialogPage*, std::int32_t> createApplicationPage;

    util::SharedPtr<Configuration> lockConfiguration() const { return configuration.lock(); }
};

class OptionsDialogPageFactoryInterface
{
public:
    virtual ~OptionsDialogPageFactoryInterface() = default;
    // The ids of the pages to show, in display order.
    virtual std::vector<std::int32_t> pageIds() const = 0;
    // A new page (the caller owns it), or null.
    virtual OptionsDialogPage* createPage(std::int32_t id) = 0;
};

class OptionsDialogPageFactory : public OptionsDialogPageFactoryInterface
{
public:
    explicit OptionsDialogPageFactory(OptionsDialogContext context);
    ~OptionsDialogPageFactory() override;

    // 0 and 1, then 2 when the host offers the after-OK choice, 3 outside a host plug-in, then 4.
    std::vector<std::int32_t> pageIds() const override;
    // An unknown id is reported and gives no page.
    OptionsDialogPage* createPage(std::int32_t id) override;

    const OptionsDialogContext& context() const { return _context; }

private:
    OptionsDialogContext _context;
};

} // namespace oru::plugin_common
