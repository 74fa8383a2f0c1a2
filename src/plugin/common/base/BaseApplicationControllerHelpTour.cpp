#include "plugin/common/base/BaseApplicationController.h"

#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"

namespace oru::plugin_common {

void BaseApplicationController::startHelpTourOnce(const text::FastString& tourId)
{
    if (tourId.empty())
        return;
    util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    const text::FastString group("HelpSystem");
    const text::FastString key = text::FastString("HelpTour_") + tourId + text::FastString("_Shown");
    if (configuration->getBool(group, key, false))
        return;
    if (helpTourManager)
        helpTourManager->startTour(tourId);
    // Written even when the tour could not start, so the offer is made at most once.
    configuration->setBool(group, key, true, true);
}

} // namespace oru::plugin_common
