/*
 * Gives the control-point parameters that a set already holds their labels, step sizes, order and
 * percent text. One static table drives a single loop, which looks each name up, edits a copy of
 * its info and writes that copy back. No parameter is created here.
 */
#include "plugin/varnel/model/ControlPointParameterSetup.h"

#include "filtermodule/Parameter.h"
#include "guiext/zonepin/ControlPointSet.h"
#include "i18n/Translate.h"

namespace oru::varnel {

namespace {

// The name is the lookup key and is not translated; the two label fields hold source text that is
// translated when the setup runs.
struct DisplayRow
{
    const char* name;
    const char* shortLabel;
    const char* displayName;
    bool collapsible;
};

// Row order is display order, and the first row is also special by position: its short label skips
// translation. A new row at the top would take over that treatment.
const DisplayRow kRows[] = {
    {"diameter", "diameter", i18n::translatable("Size"), false},
    {"brightness", i18n::translatable("Br"), i18n::translatable("Brightness"), false},
    {"contrast", i18n::translatable("Co"), i18n::translatable("Contrast"), false},
    {"structure", i18n::translatable("St"), i18n::translatable("Structure"), false},
    {"adaptive_wp", i18n::translatable("AW"), i18n::translatable("Amplify Whites"), true},
    {"adaptive_bp", i18n::translatable("AB"), i18n::translatable("Amplify Blacks"), true},
    {"fine_structure", i18n::translatable("FS"), i18n::translatable("Fine Structure"), true},
    {"selective_colorization", i18n::translatable("SC"), i18n::translatable("Selective Colorization"), true},
};

} // namespace

void setupControlPointParameters(guiext::ControlPointSet& set)
{
    int32_t index = 0;
    for (const DisplayRow& row : kRows) {
        // Counted before the lookup, so a row's index depends only on the table: without
        // "contrast" in the set, "structure" still gets 3.
        const int32_t displayIndex = index++;
        const text::FastString name(row.name);
        guiext::ControlPointParameter parameter;
        if (!set.findParameter(name, parameter))
            continue;
        // Starting from the existing info keeps the fields that are not assigned below.
        guiext::ControlPointParameterInfo info = parameter.info;
        info.label = i18n::translate(text::FastString(row.displayName));
        info.englishLabel = text::FastString(row.displayName);
        // The size's short label is the same word in every language.
        info.shortLabel = displayIndex == 0 ? text::FastString(row.shortLabel)
                                            : i18n::translate(text::FastString(row.shortLabel));
        info.smallStep = 0.01f;
        info.largeStep = 0.1f;
        info.displayIndex = displayIndex;
        info.flag = row.collapsible;
        info.formatter = util::Function1<text::FastString, double>(&filtermodule::percentText);
        set.setParameterInfo(name, info);
    }
}

} // namespace oru::varnel
