// libFuzzer target of the played-back filter state: the descriptor's text (Base64, or the XML
// itself when it starts with '<') is refused with a cause or read; what is read holds only known
// modules and finite numbers inside the ranges of the parameters that have one.

#include "filtermodule/FilterModuleXMLConfiguration.h"
#include "filtermodule/IFilterModule.h"
#include "filtermodule/Parameter.h"
#include "filtermodule/ParameterControlInfo.h"
#include "filtermodule/ParameterModel.h"
#include "plugin/common/host_integration/photoshop/RecordedSetting.h"
#include "settings_fuzz/RoundTrip.h"
#include "text/Encode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace oru;
using text::FastString;

// A module with a slider, a list and a check box, under the product's names.
class FakeModule final : public filtermodule::IFilterModule
{
public:
    // The three parameters give the checker one control of each kind; the ranges set here are the
    // ones the fuzz target tests again by hand, so change both together.
    FakeModule() : _model(new filtermodule::ParameterModel)
    {
        auto* slider = new filtermodule::SliderControlInfo;
        slider->valueMin = -100;
        slider->valueMax = 100;
        _model->registerParameter(new filtermodule::Parameter<float>(FastString("globalContrast"), slider, 0.0f));
        auto* list = new filtermodule::ComboBoxControlInfo;
        // Only the number of entries matters: five blank ones make 0 to 4 the valid indices, and
        // the later test of borderType relies on that.
        list->entries.resize(5);
        _model->registerParameter(new filtermodule::Parameter<int>(FastString("borderType"), list, 0));
        _model->registerParameter(new filtermodule::Parameter<int>(
            FastString("mainControlsEnabled"), new filtermodule::CheckboxControlInfo, 1));
        _info.id = FastString("VarnelFilter");
    }
    gui::Widget* createWidget() override { return nullptr; }
    util::SharedPtr<void> hook2() override { return {}; }
    int hook3() override { return 0; }
    Widgets createWidgets() override { return {}; }
    const filtermodule::FilterModuleInfo& moduleInfo() const override { return _info; }
    util::SharedPtr<filtermodule::ParameterModel> parameterModel() const override { return _model; }
    util::SharedPtr<filtermodule::FilterModel> filterModel() const override { return {}; }

private:
    util::SharedPtr<filtermodule::ParameterModel> _model;
    filtermodule::FilterModuleInfo _info;
};

// Prints the reason and then traps, so libFuzzer stops and keeps the input; unlike assert, this
// also works in a build with NDEBUG.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FastString text(reinterpret_cast<const char*>(data), size);
    // The size is tested first so that data[0] is never read from an empty input, which takes the
    // Base64 path.
    if (size == 0 || data[0] != '<') {
        FastString decoded;
        // Text that does not decode counts as refused, which is a correct outcome and not a
        // finding.
        if (!text::base64DecodeToString(text, decoded))
            return 0;
        text = decoded;
    }
    // Only RecordedSettingError counts as a refusal with a cause; an exception of another type
    // leaves the function and libFuzzer reports it as a crash.
    try {
        xml::XmlDocument document = photoshop::parseRecordedSetting(text);
        plugin_common::FilterModuleXMLConfiguration state;
        if (!state.readFromDocument(document))
            return 0;
        photoshop::checkRecordedFilterState(
            state, photoshop::ModuleFactory([](const FastString& id) -> util::SharedPtr<filtermodule::IFilterModule> {
                // A null module tells the checker that the id is unknown; the loop below traps if
                // a state with such an id still gets through.
                if (id != FastString("VarnelFilter"))
                    return nullptr;
                return util::makeShared<FakeModule>();
            }));
        for (std::size_t i = 0; i < state.filterIds().size(); ++i) {
            check(state.filterIds()[i] == FastString("VarnelFilter"), "an unknown module passed");
            for (const auto& p : state.filterParameters(i)) {
                if (p->valueType != "float" && p->valueType != "int")
                    continue;
                char* end = nullptr;
                const double v = std::strtod(p->value.c_str(), &end);
                // strtod also accepts "nan" and "inf" and turns 1e999 into infinity, so all three
                // would trap here.
                check(std::isfinite(v), "a value that is not a finite number passed");
                // Both ends are allowed: 100 passes and 100.5 traps.
                if (p->name == "globalContrast")
                    check(v >= -100 && v <= 100, "a slider value out of range passed");
                if (p->name == "borderType")
                    check(v >= 0 && v <= 4, "a list index out of range passed");
            }
        }
        // Runs on the state after the check, so what was accepted must also survive being written
        // and read again.
        const std::string fault = test::roundTripFault(state);
        check(fault.empty(), fault.c_str());
    } catch (const photoshop::RecordedSettingError&) {
    }
    return 0;
}
