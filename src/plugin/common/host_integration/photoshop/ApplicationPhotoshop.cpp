/*
 * Ties the toolkit's application to the plug-in file: the constructor stores the module, and
 * moduleFileName later asks it for its path.
 */
#include "plugin/common/host_integration/photoshop/ApplicationPhotoshop.h"

#include "eos/AppFolders.h"

namespace oru::gui {

ApplicationPhotoshop::ApplicationPhotoshop(const util::SharedPtr<eos::Module>& module)
{
    setModule(module);
}

ApplicationPhotoshop::~ApplicationPhotoshop() = default;

text::FastString ApplicationPhotoshop::moduleFileName() const
{
    // The cast is needed because this method is const and module() is called through a non-const
    // pointer.
    auto* self = const_cast<ApplicationPhotoshop*>(this);
    const util::SharedPtr<eos::Module> own = self->module();
    if (const auto* linux = dynamic_cast<const eos::ModuleLinux*>(own.get()))
        return linux->fileName();
    return text::FastString();
}

void ApplicationPhotoshop::setResourceFolder(const text::FastString& folder)
{
    // The qualified name matters: an unqualified call would recurse into this override.
    ApplicationWin32::setResourceFolder(folder);
}

void ApplicationPhotoshop::setSwapFolder(const text::FastString& folder)
{
    swapFolder = folder;
}

} // namespace oru::gui
