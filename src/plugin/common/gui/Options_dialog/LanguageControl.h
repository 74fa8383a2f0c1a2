#pragma once
// Loads the language of the configuration ("General Settings"/"Language", else the product's
// default) into the translation service. The settings module implements it and registers it.

#include "util/SharedPtr.h"

namespace oru::plugin_common {

class LanguageControl
{
public:
    virtual ~LanguageControl() = default;

    virtual void loadConfiguredLanguage() = 0;

    // Empty when none is registered; start-up then leaves the translations as they are.
    static util::SharedPtr<LanguageControl> instance() { return slot(); }
    static void setInstance(const util::SharedPtr<LanguageControl>& control) { slot() = control; }

private:
    static util::SharedPtr<LanguageControl>& slot()
    {
        static util::SharedPtr<LanguageControl> control;
        return control;
    }
};

} // namespace oru::plugin_common
