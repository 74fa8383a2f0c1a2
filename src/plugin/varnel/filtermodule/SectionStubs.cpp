#include "gui/Button.h"
#include "gui/SnapPanel.h"
#include "plugin/varnel/filtermodule/BorderRandomEdit.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/StyleSection.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

// Simple bodies while the sections are being built.
namespace oru::varnel {

gui::SnapPanel* VarnelFilterModule::createGlobalAdjustmentsSection() { return createSubSectionPanel(*this); }
gui::SnapPanel* VarnelFilterModule::createSelectiveAdjustmentsSection() { return createSubSectionPanel(*this); }
gui::SnapPanel* VarnelFilterModule::createColorFilterSection() { return createSubSectionPanel(*this); }
gui::SnapPanel* VarnelFilterModule::createFilmTypesSection() { return createSubSectionPanel(*this); }
gui::SnapPanel* VarnelFilterModule::createFinishingAdjustmentsSection() { return createSubSectionPanel(*this); }
gui::FrameLayout* VarnelFilterModule::createBrightnessGroup() { return new gui::FrameLayout(); }
gui::FrameLayout* VarnelFilterModule::createContrastGroup() { return new gui::FrameLayout(); }
gui::FrameLayout* VarnelFilterModule::createStructureGroup() { return new gui::FrameLayout(); }
gui::FrameLayout* VarnelFilterModule::createTonalityProtectionGroup() { return new gui::FrameLayout(); }
gui::FrameLayout* VarnelFilterModule::createDetailGroup(const char*, const char* const*, int, int, int)
{
    return new gui::FrameLayout();
}
void VarnelFilterModule::resetGlobalAdjustments() {}
gui::Pusher* VarnelFilterModule::createColorFilterButton(int, const text::FastString& part)
{
    return new gui::Pusher(text::FastString("0"), part, text::FastString("Button"), true);
}
void VarnelFilterModule::applyColorFilterPreset(int) {}
void VarnelFilterModule::resetColorFilter() {}
void VarnelFilterModule::resetSelectiveAdjustments() {}
void VarnelFilterModule::resetFilmTypes() {}
void VarnelFilterModule::setVignetteCenter(const math::GenVec<double, 2>&) {}
void VarnelFilterModule::resetFinishingAdjustments() {}
gui::SnapPanel* VarnelFilterModule::createControlPointSectionPanel(const text::FastString& caption,
                                                                   filtermodule::ParameterBase* enableParameter,
                                                                   util::Function0<void> resetFunction)
{
    return createSectionPanel(*this, caption, enableParameter, std::move(resetFunction), true);
}
void VarnelFilterModule::scrollToWidget(gui::Widget*, const util::Function0<bool>&) {}

gui::SnapPanel* createSectionPanel(VarnelFilterModule&, const text::FastString&, filtermodule::ParameterBase*,
                                   util::Function0<void>, bool)
{
    return new gui::SnapPanel(2, text::FastString("ZuSidePanelBG"), text::FastString("VarnelEditSnapPanelHeader"),
                              text::FastString("SnapPanel"));
}
gui::SnapPanel* createSubSectionPanel(VarnelFilterModule&)
{
    return new gui::SnapPanel(2, text::FastString("ZuSidePanelBG"), text::FastString("EditSnapPanelHeader"),
                              text::FastString("SnapPanelWithoutButton"));
}
SubSectionHeader createSubSectionHeader(const text::FastString&) { return SubSectionHeader(); }
void placeSubSectionHeader(const SubSectionHeader&, int, int, int, int, int) {}
void bindSubSection(VarnelFilterModule&, gui::SnapPanel*, const SubSectionHeader&, int) {}

StyleSection::StyleSection(const util::SharedPtr<filtermodule::ParameterModel>&, gui::SnapPanel* panel,
                           const text::FastString&, const text::FastString& caption)
    : _twirler(text::FastString(), text::FastString("SimpleTwirlerButtonLeft"), text::FastString("TwirlerButton"), true),
      _captionButton(caption, text::FastString("TwirlerLabel"), text::FastString("TwirlerLabelButton"), false),
      _header(gui::ColorRGBAf{0.92f, 0.92f, 0.92f, 1.0f}, gui::ColorRGBAf{0.82f, 0.82f, 0.82f, 1.0f}, false, false),
      _panel(panel), _content(new gui::FrameLayout())
{
    _panel->setClientLayout(_content);
}
StyleSection::~StyleSection()
{
    _connections.clear();
    delete _panel;
}

BorderRandomEdit::BorderRandomEdit(filtermodule::ParameterBase* parameter)
    : gui::LineEdit(text::FastString("LineEdit")), _parameter(parameter)
{
}
BorderRandomEdit::~BorderRandomEdit() { _connections.clear(); }
void BorderRandomEdit::setSeed(int) {}
void BorderRandomEdit::pickRandomSeed() {}

} // namespace oru::varnel
