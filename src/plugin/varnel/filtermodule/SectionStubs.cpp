#include "gui/Button.h"
#include "gui/SnapPanel.h"
#include "plugin/varnel/filtermodule/SectionPanels.h"
#include "plugin/varnel/filtermodule/StyleSection.h"
#include "plugin/varnel/filtermodule/VarnelFilterModule.h"

// Simple bodies while the sections are being built.
namespace oru::varnel {

gui::SnapPanel* VarnelFilterModule::createSelectiveAdjustmentsSection() { return createSubSectionPanel(*this); }
void VarnelFilterModule::resetSelectiveAdjustments() {}


} // namespace oru::varnel
