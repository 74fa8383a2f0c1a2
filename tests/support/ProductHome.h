#pragma once
// The product's settings in a fresh per-user folder for runs of the whole program: the first start's
// question answered, no update check, OK writing into the document, Escape closing without asking.
// Shared by the product's on-screen tests and the benchmark of OK in the host program.

#include <filesystem>
#include <fstream>
#include <string>

namespace oru::test {

// Writes them below `home`; `stickyStates` adds keys to the group of the kept interface states.
// `afterOk` is the stored after-OK action; empty stores none, as a new user has (a separate layer).
inline void writeProductSettings(const std::filesystem::path& home, const std::string& stickyStates = "",
                                 const std::string& afterOk = "FILTER_TO_CURRENT_LAYER")
{
    const auto write = [](const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    };
    write(home / "Ferrow/Oru Collection/OruCollection.cfg",
          "<configuration><group name=\"Instrumentation\">"
          "<key name=\"ShowInstrumentationScreen\" type=\"bool\" value=\"0\"/></group>"
          "<group name=\"Checkforupdate\"><key name=\"IsEnabled\" type=\"bool\" value=\"0\"/></group>"
          "</configuration>");
    const std::string action = afterOk.empty()
                                   ? std::string()
                                   : "<group name=\"AfterOKClick Settings\"><key name=\"action_after_ok\" "
                                     "type=\"string\" value=\"" +
                                         afterOk + "\"/></group>";
    write(
        home / "Ferrow/Tonvale 2/Tonvale2.cfg",
        "<configuration>" + action +
            "<group name=\"Sticky UI States\"><key name=\"ShowWarningESCClose\" type=\"bool\" value=\"0\"/>" +
            stickyStates + "</group></configuration>");
}

} // namespace oru::test
