#pragma once
// The maker's web pages the editor links to: the product's online help, the product family's site
// and the page about the usage statistics. Pages open through the checked opener (http and https
// only, never through a shell).

#include "text/FastString.h"

namespace oru::plugin_common {

class Configuration;

// "<help site>/help/" + the product code (for example "tvl2").
text::FastString webHelpUrl(const text::FastString& productCode);
text::FastString productFamilyUrl();
// "<main site>/" + language code + "/ceip"; the current language of the language control.
text::FastString usageStatisticsInfoUrl();
text::FastString usageStatisticsInfoUrl(const text::FastString& languageCode);

// Through the running GUI application when there is one (tests record it), else the desktop.
bool openWebAddress(const text::FastString& address);

// Opens the product's online help.
void openWebHelp(const text::FastString& productCode);
// Opens the family's site once per installed version: compares "Installer"/"Version" with
// "Update"/"Version" of the shared configuration (opened for writing by the caller) and records the
// installer's version after opening. True when the page was opened.
bool openWebPageAfterUpdate(Configuration& sharedConfiguration);

} // namespace oru::plugin_common
