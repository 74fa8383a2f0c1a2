/*
 * Holds the film table and serves it in two ways: as translated combo entries in table order, and
 * as the grain, sensitivity and curve values for one chosen combo value. The two sides are tied
 * together only by the value stored in each row, which has to agree with the entry's place in the
 * list once the heading rows are counted. The table is constant, so neither function changes
 * shared state.
 */
#include "plugin/varnel/model/FilmTypes.h"

#include "filtermodule/ParameterControlInfo.h"
#include "i18n/Translate.h"

#include <cstddef>

namespace oru::varnel {

namespace {

using Point = filtering::LevelsAndCurvesData::Point;

// One film as plain data. Names and headings stay as source text here and are translated when the
// entries are added.
struct FilmRow
{
    // Not the row's index in the table. Neutral is 0, the "ISO 32" heading takes up 1, so the
    // first film is 2; the second row with a heading, "ISO 50", takes up 3 and its film is 4.
    int value;
    const char* name;
    // Set only on the first film of a speed group; the films after it leave it empty and belong to
    // the same group. Inserting a heading or a film shifts the values of all rows below it.
    const char* heading;
    // Strength first, then softness.
    float grain[2];
    // Order is R, Ye, G, Cy, B, Mg, which filmTypeValues relies on when it copies by position.
    float sens[6];
    Point low;
    Point high;
    // Inner curve points in ascending x, between low and high. Only the first nodeCount are used;
    // unused places are zero and would add a false point at the origin if the count were too
    // large.
    Point nodes[3];
    size_t nodeCount;
};

// clang-format off
const FilmRow kFilms[] = {
    {0,  i18n::translatable("Neutral"), "", {500, 0}, {0, 0, 0, 0, 0, 0}, {0, 0}, {1, 1}, {}, 0},
    {2,  i18n::translatable("Kodak ISO 32 Panatomic X"), i18n::translatable("ISO 32"), {465, -78}, {23, -20, 16, 19, 41, 37},
         {0.0875f, 0}, {1, 1}, {{0.274f, 0.275f}, {0.7123f, 0.7125f}}, 2},
    {4,  i18n::translatable("Ilford PAN F Plus 50"), i18n::translatable("ISO 50"), {442, 41}, {14, -10, 27, 14, 35, 32},
         {0, 0}, {1, 0.975f}, {{0.1313f, 0.0897f}, {0.4938f, 0.4551f}, {0.7312f, 0.7372f}}, 3},
    {6,  i18n::translatable("Agfa APX Pro 100"), i18n::translatable("ISO 100"), {445, 75}, {19, 10, 40, 14, 22, 50},
         {0, 0}, {1, 1}, {{0.1563f, 0.1188f}, {0.7625f, 0.775f}}, 2},
    {7,  i18n::translatable("Fuji Neopan ACROS 100"), "", {448, -54}, {48, 22, 40, 43, 32, 57},
         {0, 0}, {1, 1}, {{0.275f, 0.2188f}, {0.4875f, 0.425f}, {0.7312f, 0.7312f}}, 3},
    {8,  i18n::translatable("Ilford Delta 100 Pro"), "", {445, 77}, {57, 43, 58, 65, 57, 73},
         {0, 0}, {1, 1}, {{0.1563f, 0.0813f}, {0.6062f, 0.65f}}, 2},
    {9,  i18n::translatable("Kodak 100 TMAX Pro"), "", {451, -26}, {33, 27, 10, 28, 35, 6},
         {0.1313f, 0}, {1, 1}, {{0.1798f, 0.1813f}, {0.6187f, 0.6875f}}, 2},
    {11, i18n::translatable("Ilford FP4 Plus 125"), i18n::translatable("ISO 125"), {389, 54}, {46, 37, 63, 36, 57, 48},
         {0, 0}, {1, 0.9875f}, {{0.2375f, 0.1456f}, {0.4875f, 0.5506f}}, 2},
    {12, i18n::translatable("Kodak Plus-X 125PX Pro"), "", {410, 93}, {20, -26, -11, 11, 31, 26},
         {0, 0.0062f}, {1, 1}, {{0.225f, 0.1447f}, {0.5188f, 0.5346f}}, 2},
    {14, i18n::translatable("Agfa APX 400"), i18n::translatable("ISO 400"), {400, 25}, {19, 10, 40, 16, 24, 50},
         {0, 0}, {1, 1}, {{0.275f, 0.2438f}, {0.7125f, 0.725f}}, 2},
    {15, i18n::translatable("Ilford Delta 400 Pro"), "", {360, 77}, {57, 43, 58, 65, 57, 73},
         {0, 0}, {1, 1}, {{0.1563f, 0.0813f}, {0.375f, 0.2875f}, {0.6062f, 0.6312f}}, 3},
    {16, i18n::translatable("Ilford HP5 Plus 400"), "", {257, 0}, {47, 9, 53, 40, 68, 44},
         {0, 0}, {1, 1}, {{0.2125f, 0.1188f}, {0.5f, 0.4563f}, {0.675f, 0.7125f}}, 3},
    {17, i18n::translatable("Ilford XP2 Super 400"), "", {320, -43}, {37, 10, 25, 22, 56, 32},
         {0.1375f, 0}, {1, 0.9875f}, {{0.2391f, 0.2911f}, {0.6304f, 0.7722f}}, 2},
    {18, i18n::translatable("Kodak 400 TMAX Pro"), "", {235, 100}, {33, 40, 10, 36, 42, 6},
         {0.075f, 0}, {1, 1}, {{0.1689f, 0.0875f}, {0.4257f, 0.4063f}, {0.6081f, 0.7125f}}, 3},
    {19, i18n::translatable("Kodak BW 400CN Pro"), "", {312, -27}, {33, 17, 25, 15, 10, 11},
         {0.1187f, 0}, {1, 0.9875f}, {{0.1206f, 0.1519f}, {0.5674f, 0.6456f}}, 2},
    {20, i18n::translatable("Kodak Tri-X 400TX Pro"), "", {330, -41}, {14, 26, 11, 58, 30, 59},
         {0.075f, 0}, {1, 1}, {{0.1959f, 0.1813f}, {0.4932f, 0.5625f}, {0.7432f, 0.8812f}}, 3},
    {22, i18n::translatable("Fuji Neopan Pro 1600"), i18n::translatable("ISO 1600"), {215, -85}, {35, 47, 40, 53, 38, 57},
         {0, 0}, {1, 1}, {{0.2f, 0.1125f}, {0.4188f, 0.2813f}, {0.65f, 0.675f}}, 3},
    {24, i18n::translatable("Ilford Delta 3200 Pro"), i18n::translatable("ISO 3200"), {170, -100}, {57, 43, 58, 65, 57, 73},
         {0, 0}, {1, 1}, {{0.2125f, 0.075f}, {0.3875f, 0.2438f}, {0.6312f, 0.7188f}}, 3},
    {25, i18n::translatable("Kodak P3200 TMAX Pro"), "", {115, 56}, {33, 40, 10, 36, 42, 6},
         {0.0625f, 0}, {1, 1}, {{0.1933f, 0.1188f}, {0.44f, 0.4375f}, {0.58f, 0.675f}}, 3},
};
// clang-format on

} // namespace

void addFilmTypeEntries(filtermodule::ComboBoxControlInfo& info)
{
    for (const FilmRow& row : kFilms) {
        text::FastString heading(row.heading);
        filtermodule::ComboBoxEntry entry;
        entry.text = i18n::translate(text::FastString(row.name));
        // An empty heading is passed on as it is and never reaches the translator.
        entry.thirdText = heading.empty() ? heading : i18n::translate(heading);
        info.entries.push_back(entry);
    }
}

FilmTypeValues filmTypeValues(int value)
{
    // Starting at the first row makes Neutral the fallback, so it has to stay first. A value of 1
    // or 3, which belongs to a heading, matches no row and ends up here too.
    const FilmRow* row = &kFilms[0];
    // Values are unique in the table, so running on after a match does not change the result.
    for (const FilmRow& r : kFilms)
        if (r.value == value)
            row = &r;

    FilmTypeValues v;
    v.grainStrength = row->grain[0];
    v.grainSoftness = row->grain[1];
    v.sensR = row->sens[0];
    v.sensYe = row->sens[1];
    v.sensG = row->sens[2];
    v.sensCy = row->sens[3];
    v.sensB = row->sens[4];
    v.sensMg = row->sens[5];
    v.curve.setGamma(0.0f);
    v.curve.setLowNode(row->low);
    // Neutral has no inner nodes, so its curve is just (0, 0) to (1, 1).
    for (size_t i = 0; i < row->nodeCount; ++i)
        v.curve.addNode(row->nodes[i]);
    v.curve.setHighNode(row->high);
    return v;
}

} // namespace oru::varnel
