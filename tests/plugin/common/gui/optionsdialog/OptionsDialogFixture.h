#pragma once
// What the settings-dialog tests share: a fake GUI application, a product configuration, a
// resource folder with a language list, and a context that answers the GPU questions.

#include "gui/testkit/FakeGuiApplication.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPage.h"
#include "plugin/common/gui/optionsdialog/OptionsDialogPageFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace oru::plugin_common::test {

// A page that records what the dialog asks of it, for the pages built above the GUI library.
class RecordingPage : public OptionsDialogPage
{
public:
    RecordingPage(std::vector<std::string>& journal, std::string name) : _journal(journal), _name(std::move(name))
    {
        setAutoSize(false);
    }
    void store() override { _journal.push_back("store " + _name); }
    void load() override { _journal.push_back("load " + _name); }
    void setDefaults() override { _journal.push_back("defaults " + _name); }
    text::FastString title() const override { return text::FastString(_name); }

private:
    std::vector<std::string>& _journal;
    std::string _name;
};

struct SettingsFixture : ::testing::Test
{
    SettingsFixture()
    {
        char pattern[] = "/tmp/oru_settings_XXXXXX";
        resources = mkdtemp(pattern);
        std::filesystem::create_directories(resources + "/lng");
        writeLanguages("en\nEnglish (US)\nde\nDeutsch\nfr\nFran\xC3\xA7" "ais\n");
        configuration = util::SharedPtr<Configuration>(new Configuration());
        context.configuration = configuration;
        context.productName = "Tonvale 2";
        context.resourceFolder = text::FastString(resources);
        context.gpuFilteringPossible = [this] { return gpuUsable; };
        context.hasRenderer = [this] { return rendererPresent; };
        context.activeGpu = [this] { return gpu; };
        context.softwareRenderer = [this] { return software; };
        context.createApplicationPage = [this](std::int32_t id) -> OptionsDialogPage* {
            return new RecordingPage(journal, "page " + std::to_string(id));
        };
        gpu.description = "Test Adapter";
        gpu.driverVersion = "1.2.3";
        gpu.videoMemory = 4294967296ull;
        gpu.vendorId = 0x10DE;
    }
    ~SettingsFixture() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(resources, ignored);
    }

    void writeLanguages(const std::string& content) const
    {
        std::ofstream(resources + "/lng/language.cfg", std::ios::binary) << content;
    }

    gui::testkit::ScopedFakeGuiApplication app;
    std::string resources;
    util::SharedPtr<Configuration> configuration;
    OptionsDialogContext context;
    std::vector<std::string> journal;
    bool gpuUsable = true;
    bool rendererPresent = true;
    bool software = false;
    eos::GpuInfo gpu;
};

} // namespace oru::plugin_common::test
