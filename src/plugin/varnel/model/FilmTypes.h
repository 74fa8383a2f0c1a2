#pragma once
// The film stocks of the film-type choice: combo entries and the values each film writes.

#include "filtering/LevelsAndCurvesData.h"

namespace oru::filtermodule {
struct ComboBoxControlInfo;
}

namespace oru::varnel {

struct FilmTypeValues
{
    float grainStrength = 500.0f;
    float grainSoftness = 0.0f;
    float sensR = 0.0f;
    float sensYe = 0.0f;
    float sensG = 0.0f;
    float sensCy = 0.0f;
    float sensB = 0.0f;
    float sensMg = 0.0f;
    filtering::LevelsAndCurvesData curve;
};

// Appends "Neutral" and the 18 films under their speed headings; the list's spacer rows count as values.
void addFilmTypeEntries(filtermodule::ComboBoxControlInfo& info);

// Values of a combo value; spacers and unknown values give the neutral film.
FilmTypeValues filmTypeValues(int value);

} // namespace oru::varnel
