#pragma once
// The file chooser's small helpers for names and paths, shared by its model and its dialog.

#include <string>

namespace oru::gui::chooser {

std::string lowerAscii(std::string s);
// Without the blanks and tabs at either end.
std::string trimmed(const std::string& s);
bool isFolder(const std::string& path);
// $HOME, or empty.
std::string homeFolder();
// Lexically normal, without a final "/" (the root aside).
std::string normalPath(const std::string& path);

} // namespace oru::gui::chooser
