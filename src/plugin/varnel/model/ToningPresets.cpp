/*
 * Keeps the toning presets in one constant table and serves it in two ways. One function turns
 * each row into a combo box entry and translates its texts at that moment; the other finds a row
 * by its value and returns a copy of its six settings. The table itself holds untranslated texts,
 * and neither function depends on the other having run.
 */
#include "plugin/varnel/model/ToningPresets.h"

#include "debug/Log.h"
#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"

namespace oru::varnel {

namespace {

struct ToningRow
{
    // The key toningPresetValues searches for. It jumps by two wherever a new family starts, so 1
    // is followed by 3 and 4 by 6, and the numbers between match no row.
    int value;
    const char* text;
    const char* icon;
    const char* heading;
    // In each row toningStrength equals the larger of toneStrengthLow and toneStrengthHigh, as in
    // 37 for 11 and 37. The model derives the overall strength the same way, so a row that broke
    // this would not keep its toningStrength once applied.
    ToningPresetValues values;
};

// The icon numbers do not follow the shown numbers; both are the product's own.
// clang-format off
const ToningRow kPresets[] = {
    {1,  "1",  "ToningPreset-01Neutral",      i18n::translatable("Neutral"),      {0, 30, 0, 0, 50, 0}},
    {3,  "2",  "ToningPreset-02SplitToners1", i18n::translatable("Split Toners"), {45, 240, 45, 78, 15, 20}},
    {4,  "3",  "ToningPreset-03SplitToners2", "",             {59, 215, 59, 57, 50, 22}},
    {6,  "4",  "ToningPreset-13Selenium1",    i18n::translatable("Selenium"),     {22, 245, 22, -40, 195, 9}},
    {7,  "5",  "ToningPreset-14Selenium2",    "",             {32, 225, 32, -90, 195, 9}},
    {8,  "6",  "ToningPreset-15Selenium3",    "",             {42, 230, 42, -55, 195, 5}},
    {10, "7",  "ToningPreset-04BlueToners1",  i18n::translatable("Blue Toner"),   {37, 215, 37, 57, 215, 8}},
    {11, "8",  "ToningPreset-05BlueToners2",  "",             {55, 215, 55, 100, 215, 13}},
    {12, "9",  "ToningPreset-06BlueToners3",  "",             {57, 215, 57, 23, 215, 9}},
    {14, "10", "ToningPreset-19Cyan1",        i18n::translatable("Cyanotype"),    {45, 218, 45, -33, 234, 0}},
    {15, "11", "ToningPreset-20Cyan2",        "",             {58, 218, 58, -33, 234, 0}},
    {16, "12", "ToningPreset-21Cyan3",        "",             {73, 218, 73, -53, 234, 0}},
    {18, "13", "ToningPreset-07Coffee1",      i18n::translatable("Coffee"),       {30, 38, 30, 50, 50, 17}},
    {19, "14", "ToningPreset-08Coffee2",      "",             {37, 38, 11, 50, 50, 37}},
    {20, "15", "ToningPreset-09Coffee3",      "",             {37, 25, 29, 70, 56, 37}},
    {22, "16", "ToningPreset-10Copper1",      i18n::translatable("Copper Toner"), {33, 14, 33, -48, 24, 3}},
    {23, "17", "ToningPreset-11Copper2",      "",             {39, 0, 39, -48, 15, 15}},
    {24, "18", "ToningPreset-12Copper3",      "",             {64, 0, 64, -48, 24, 9}},
    {26, "19", "ToningPreset-16Sepia1",       i18n::translatable("Sepia"),        {33, 30, 33, -25, 50, 18}},
    {27, "20", "ToningPreset-17Sepia2",       "",             {45, 30, 45, -43, 50, 16}},
    {28, "21", "ToningPreset-18Sepia3",       "",             {77, 30, 77, 75, 45, 14}},
    {30, "22", "ToningPreset-22Ambro1",       i18n::translatable("Ambrotype"),    {33, 33, 9, 15, 55, 33}},
    {31, "23", "ToningPreset-23Ambro2",       "",             {53, 33, 15, 15, 55, 53}},
    {32, "24", "ToningPreset-24Ambro3",       "",             {71, 33, 21, 15, 55, 71}},
};
// clang-format on

} // namespace

// Appends the rows in table order and leaves entries already in info alone.
void addToningPresetEntries(filtermodule::ComboBoxControlInfo& info)
{
    for (const ToningRow& row : kPresets) {
        text::FastString heading(row.heading);
        filtermodule::ComboBoxEntry entry;
        entry.text = i18n::translate(text::FastString(row.text));
        entry.secondText = text::FastString(row.icon);
        entry.thirdText = heading.empty() ? heading : i18n::translate(heading);
        info.entries.push_back(entry);
    }
}

ToningPresetValues toningPresetValues(int value)
{
    for (const ToningRow& row : kPresets)
        if (row.value == value)
            return row.values;
    ORU_LOG(debug::LogDebug, "ToningPreset not found: %*") % value;
    // The fallback is the first row, so the neutral preset must stay at the top. A value of 2, for
    // instance, matches no row and ends here.
    return kPresets[0].values;
}

} // namespace oru::varnel
