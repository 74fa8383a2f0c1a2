/*
 * Keeps the vignette, burned-edge and border choices as constant tables, fills combos from them
 * and turns a chosen vignette or burned-edge value back into numbers. Entries are appended in
 * table order and a value is used directly as the row index, so reordering or inserting rows
 * changes what an existing value means. Border types have names only; no numbers for them are kept
 * here.
 */
#include "plugin/varnel/model/FinishingPresets.h"

#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"
#include "text/FastString.h"

#include <iterator>

namespace oru::varnel {

namespace {

struct VignetteRow
{
    const char* text;
    // Filled by position: strength, shape, size, then the centre. "Lens Falloff 2" is strength
    // -20, shape 2, size 100, centred at 0.5, 0.5.
    VignettePresetValues values;
};

// "Off" has to stay the first row, because out-of-range values fall back to index 0.
const VignetteRow kVignettes[] = {
    {i18n::translatable("Off"), {0, 2, 50, 0.5f, 0.5f}},
    {i18n::translatable("Lens Falloff 1"), {-10, 2, 100, 0.5f, 0.5f}},
    {i18n::translatable("Lens Falloff 2"), {-20, 2, 100, 0.5f, 0.5f}},
    {i18n::translatable("Lens Falloff 3"), {-35, 2, 100, 0.5f, 0.5f}},
    {i18n::translatable("White Frame 1"), {25, 4.5f, 33, 0.5f, 0.5f}},
    {i18n::translatable("White Frame 2"), {50, 4.5f, 33, 0.5f, 0.5f}},
    {i18n::translatable("Black Frame 1"), {-25, 4.5f, 33, 0.5f, 0.5f}},
    {i18n::translatable("Black Frame 2"), {-50, 4.5f, 33, 0.5f, 0.5f}},
};

// Every preset uses one triple on all four edges.
struct BurnEdgesRow
{
    const char* text;
    // Strength, size, transition: "All Edges (Soft) 1" is 20, 20 and 40.
    BurnEdgeValues edge;
};

const BurnEdgesRow kBurnEdges[] = {
    {i18n::translatable("Off"), {0, 0, 0}},
    {i18n::translatable("All Edges 1"), {15, 10, 0}},
    {i18n::translatable("All Edges 2"), {30, 10, 0}},
    {i18n::translatable("All Edges (Soft) 1"), {20, 20, 40}},
    {i18n::translatable("All Edges (Soft) 2"), {35, 30, 60}},
};

const char* const kBorderTypes[] = {
    i18n::translatable("Off"),     i18n::translatable("Type 1"),  i18n::translatable("Type 2"),
    i18n::translatable("Type 3"),  i18n::translatable("Type 4"),  i18n::translatable("Type 5"),
    i18n::translatable("Type 6"),  i18n::translatable("Type 7"),  i18n::translatable("Type 8"),
    i18n::translatable("Type 9"),  i18n::translatable("Type 10"), i18n::translatable("Type 11"),
    i18n::translatable("Type 12"), i18n::translatable("Type 13"), i18n::translatable("Type 14")};

void addEntry(filtermodule::ComboBoxControlInfo& info, const char* text)
{
    filtermodule::ComboBoxEntry entry;
    entry.text = i18n::translate(text::FastString(text));
    info.entries.push_back(entry);
}

// Takes the table by reference so that its length is known, and the accepted range grows with
// added rows. With eight vignette rows, 0 to 7 pass, while -1 and 8 do not. The cast keeps the
// comparison signed.
template <class Table>
bool inTable(const Table& table, int value)
{
    return value >= 0 && value < static_cast<int>(std::size(table));
}

} // namespace

void addVignettePresetEntries(filtermodule::ComboBoxControlInfo& info)
{
    for (const VignetteRow& row : kVignettes)
        addEntry(info, row.text);
}

void addBurnEdgesPresetEntries(filtermodule::ComboBoxControlInfo& info)
{
    for (const BurnEdgesRow& row : kBurnEdges)
        addEntry(info, row.text);
}

void addBorderTypeEntries(filtermodule::ComboBoxControlInfo& info)
{
    for (const char* text : kBorderTypes)
        addEntry(info, text);
}

VignettePresetValues vignettePresetValues(int value)
{
    return kVignettes[inTable(kVignettes, value) ? value : 0].values;
}

BurnEdgesPresetValues burnEdgesPresetValues(int value)
{
    // The row's one triple is copied into all four edges, so a caller can change one edge of the
    // result without touching the others or the table.
    const BurnEdgeValues& e = kBurnEdges[inTable(kBurnEdges, value) ? value : 0].edge;
    return BurnEdgesPresetValues{e, e, e, e};
}

} // namespace oru::varnel
