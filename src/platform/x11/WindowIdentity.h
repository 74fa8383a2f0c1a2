#pragma once
// What a top-level window tells the desktop about the program it belongs to: WM_CLASS, which task
// bars show and window rules match.

#include <string>

namespace oru::platform::x11 {

// The class every top-level window of the product carries, whichever program shows it.
constexpr const char* WindowClassName = "Tonvale2";

// The instance part of WM_CLASS as the desktop conventions ask: RESOURCE_NAME when set, else the
// program's file name, else the class in lower case. Bytes that the resource database reads as
// syntax, blanks and control bytes become '_'; the name is cut to 64 bytes.
std::string windowInstanceName(const char* resourceName, const char* programName);
// From this process's environment and name.
std::string windowInstanceName();

// Writes WM_CLASS on the window.
void setWindowClass(unsigned long window);

} // namespace oru::platform::x11
