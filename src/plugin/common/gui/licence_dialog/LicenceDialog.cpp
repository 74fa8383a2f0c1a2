#include "plugin/common/gui/licence_dialog/LicenceDialog.h"

#include "gui/Checkbox.h"
#include "gui/HyperlinkCtrl.h"
#include "gui/Window.h"
#include "plugin/common/io/Configuration.h"

namespace oru::plugin_common {

using text::FastString;

bool licenceAgreementDue(const FastString&, const FastString&, long)
{
    return false;
}

LicenceDialogFrame::LicenceDialogFrame(const WindowCreator&, const SharedConfigurationOpener& openSharedConfiguration,
                                       const ErrorReporter& reportError)
    : _openSharedConfiguration(openSharedConfiguration), _reportError(reportError)
{
}

LicenceDialogFrame::~LicenceDialogFrame() = default;

int LicenceDialogFrame::exec()
{
    return _result;
}

void LicenceDialogFrame::accept() {}
void LicenceDialogFrame::decline() {}

bool LicenceDialogFrame::mouseDown(gui::MouseButtonEvent&)
{
    return true;
}

FastString LicenceDialogFrame::readLicenceFile(const FastString&)
{
    return FastString();
}

FastString LicenceDialogFrame::licenceFilePath(const FastString&)
{
    return FastString();
}

LicenceDialog::LicenceDialog(const LicenceDialogFrame::WindowCreator& windowCreator,
                             const LicenceDialogFrame::SharedConfigurationOpener& openSharedConfiguration,
                             const LicenceDialogFrame::ErrorReporter& reportError)
    : _frame(new LicenceDialogFrame(windowCreator, openSharedConfiguration, reportError))
{
}

LicenceDialog::~LicenceDialog() = default;

int LicenceDialog::show()
{
    return _frame->exec();
}

} // namespace oru::plugin_common
