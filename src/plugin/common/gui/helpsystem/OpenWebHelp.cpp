/*
 * Builds the addresses of the product's web pages from fixed bases and opens them through one
 * function, openWebAddress. The update check also reads and writes the shared configuration, so
 * that a page already opened for an installed version isn't opened again.
 */
#include "plugin/common/gui/helpsystem/OpenWebHelp.h"

#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/OpenUrl.h"
#include "plugin/common/gui/optionsdialog/LanguageControl.h"
#include "plugin/common/io/Configuration.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

// The maker's sites; only the paths below them are fixed.
const char HelpSiteBase[] = "https://help.ferrow.com/help/";
const char ProductFamilySiteBase[] = "https://oru.ferrow.com/";
const char MainSiteBase[] = "https://www.ferrow.com/";

} // namespace

FastString webHelpUrl(const FastString& productCode)
{
    return FastString(HelpSiteBase) + productCode;
}

FastString productFamilyUrl()
{
    return FastString(ProductFamilySiteBase);
}

FastString usageStatisticsInfoUrl(const FastString& languageCode)
{
    return FastString(MainSiteBase) + languageCode + FastString("/ceip");
}

// Without a language control the fallback language's code is used, so the address still gets a
// language part.
FastString usageStatisticsInfoUrl()
{
    util::SharedPtr<LanguageControl> control = LanguageControl::instance();
    const FastString code = control ? control->currentLanguage().code : LanguageControl::fallbackLanguage().code;
    return usageStatisticsInfoUrl(code);
}

bool openWebAddress(const FastString& address)
{
    if (gui::hasApplication())
        return gui::application()->openUrl(address, false);
    return gui::openUrl(address, false);
}

void openWebHelp(const FastString& productCode)
{
    const FastString url = webHelpUrl(productCode);
    ORU_LOG(debug::LogDebug, "Opening URL: %*") % url;
    openWebAddress(url);
}

bool openWebPageAfterUpdate(Configuration& shared)
{
    const FastString fallback("1.0.0.0");
    const FastString installed = shared.getString(FastString("Installer"), FastString("Version"), fallback);
    const FastString seen = shared.getString(FastString("Update"), FastString("Version"), fallback);
    // Compares for inequality, not for a newer version, so going back to an older version opens
    // the page too.
    if (installed == seen)
        return false;
    const FastString url = productFamilyUrl();
    ORU_LOG(debug::LogDebug, "Opening URL: %*") % url;
    openWebAddress(url);
    // The group is created, so the page opens once per version and not at every start.
    shared.setString(FastString("Update"), FastString("Version"), installed, true);
    return true;
}

} // namespace oru::plugin_common
