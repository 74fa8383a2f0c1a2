#pragma once

// Where files belong: the per-user and shared data folders (XDG base directories), the user's
// document and media folders (XDG user directories), the temporary folder and the folder of the
// plug-in file. Nothing is created and nothing is cached; results carry no trailing '/' unless said.

#include "text/FastString.h"

namespace oru::eos {

// The plug-in file.
class Module
{
public:
    virtual text::FastString folder() const = 0;
    virtual ~Module();
};

// The shared object (or program) that holds this code.
class ModuleLinux final : public Module
{
public:
    ModuleLinux();
    ~ModuleLinux() override;
    // "." for a file name without a folder, empty when the file name cannot be read.
    text::FastString folder() const override;
    const text::FastString& fileName() const { return _fileName; }

private:
    text::FastString _fileName;
};

text::FastString localAppDataFolder();
text::FastString commonAppDataFolder();
text::FastString roamingAppDataFolder();
text::FastString documentsFolder();
text::FastString picturesFolder();
text::FastString musicFolder();
text::FastString videosFolder();
// With its trailing '/'.
text::FastString userTempFolder();

// The folder of the module's file; the running program's folder for a null or foreign module.
text::FastString moduleFolder(const Module* module);
text::FastString profilesFolder(const Module* module);
text::FastString resourceFolder(const Module* module);

} // namespace oru::eos
