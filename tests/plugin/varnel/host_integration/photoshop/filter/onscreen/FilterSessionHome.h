#pragma once
// A fresh per-user folder for in-process editor sessions: the first start's statistics question
// answered and OK writing into the current layer. Shared by the tests that run the filter in-process.

#include <cstdlib>
#include <fstream>
#include <stdlib.h>
#include <string>

namespace oru::test::filter_session {

inline void writeFile(const std::string& folder, const std::string& name, const std::string& text)
{
    std::system(("mkdir -p '" + folder + "'").c_str());
    std::ofstream(folder + "/" + name) << text;
}

// Makes the folder from a mkdtemp pattern, points XDG_DATA_HOME and XDG_CONFIG_HOME at it and
// answers what a first start would ask; returns the folder.
inline std::string makeHome(std::string pattern)
{
    const std::string home = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    writeFile(home + "/Ferrow/Oru Collection", "OruCollection.cfg",
              "<configuration><group name=\"Instrumentation\">"
              "<key name=\"ShowInstrumentationScreen\" type=\"bool\" value=\"0\"/></group></configuration>");
    writeFile(home + "/Ferrow/Tonvale 2", "Tonvale2.cfg",
              "<configuration><group name=\"AfterOKClick Settings\">"
              "<key name=\"action_after_ok\" type=\"string\" value=\"FILTER_TO_CURRENT_LAYER\"/></group>"
              "</configuration>");
    return home;
}

} // namespace oru::test::filter_session
