/*
 * Lets controller tests run without dialogs, image files or real saving. The fake application and
 * the fake controller point at each other: the controller gets the application as a raw pointer
 * when it is built, and the application takes shared ownership of it through adoptController.
 * Saving still runs through the base controller, which calls back into the overrides here; they
 * pass the current file's name along in savingName. Tests set the answers and the failing names
 * first, act, and then read the recorded lists.
 */
#pragma once
// An application and controller over fake images: the GUI application records the exit code, the
// images open as empty handlers (or fail, by name), saving records the order and the progress
// texts, and the dialogs answer what the test set.

#include "gui/testkit/TestApplication.h"
#include "plugin/common/base/BaseApplication.h"
#include "plugin/common/base/BaseApplicationController.h"
#include "plugin/common/base/FakeConstantsStore.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/io/ExceptionWithUIString.h"

#include <set>
#include <string>
#include <vector>

namespace oru::test {

struct FakeImageHandler : plugin_common::BaseImageHandler
{
    FakeImageHandler() = default;
};

struct FakeApplication : plugin_common::BaseApplication
{
    explicit FakeApplication(int startMode = 0)
        : BaseApplication(util::SharedPtr<plugin_common::PluginConstantsStore>(new FakeConstantsStore), startMode,
                          util::SharedPtr<eos::SystemInformation>())
    {
    }
    // Lets go of the controller while this object's own members still exist. Left to the base
    // destructor, the controller could be destroyed after saveName, openNames and errors are gone,
    // though it holds a pointer to this application.
    ~FakeApplication() override { _applicationController.reset(); }

    // The filters and the suggested name are ignored; until a test sets saveName the answer is an
    // empty name.
    text::FastString askSaveFileName(const std::vector<gui::FileFilter>&, const text::FastString&) override
    {
        return saveName;
    }
    std::vector<text::FastString> askOpenFileNames(const std::vector<gui::FileFilter>&) override { return openNames; }
    void showError(const text::FastString& message) override { errors.push_back(message.toStdString()); }

    // Does the handover from outside, as the tests cannot assign the application's controller
    // member themselves. From then on the controller lives at least as long as the application
    // holds it.
    void adoptController(const util::SharedPtr<plugin_common::ApplicationController>& controller)
    {
        _applicationController = controller;
    }

    text::FastString saveName;
    std::vector<text::FastString> openNames;
    std::vector<std::string> errors;
};

struct FakeController : plugin_common::BaseApplicationController
{
    explicit FakeController(plugin_common::BaseApplication* app)
        : BaseApplicationController(app, util::SharedPtr<plugin_common::BaseFactory>())
    {
    }

    // The name is recorded before the check, so opened lists attempts, including those that fail.
    // A failure is shown as an error and answered with an empty pointer.
    util::SharedPtr<plugin_common::BaseImageHandler> openImage(ImageFile& image) override
    {
        opened.push_back(image._fileName.toStdString());
        if (unreadable.count(image._fileName.toStdString())) {
            showError(text::FastString("Could not load Image"));
            return {};
        }
        return util::SharedPtr<plugin_common::BaseImageHandler>(new FakeImageHandler);
    }
    void saveImageWithProgress(const plugin_common::ImageFileAbstraction::Ptr&, const text::FastString& text,
                               int) override
    {
        // The text is recorded before the failure is thrown, so a failed save still leaves its
        // progress text. The override is not told the file name in plain form and relies on
        // savingName.
        progressTexts.push_back(text.toStdString());
        if (failing.count(savingName))
            throw plugin_common::ExceptionWithUIString("The disk is full.");
    }
    bool saveImage(uint64_t index, int64_t position) override
    {
        // Has to be set before the base call, because saveImageWithProgress and imageSaved run
        // inside it and read it. An index without an image makes it empty.
        savingName = saveFileName(index).toStdString();
        return BaseApplicationController::saveImage(index, position);
    }
    // The name the image was saved under (the fake handler keeps no file of its own).
    void imageSaved(const text::FastString&) override { saved.push_back(savingName); }

    std::vector<std::string> opened;
    std::vector<std::string> progressTexts;
    std::vector<std::string> saved;
    std::set<std::string> unreadable;
    std::set<std::string> failing;
    std::string savingName;
};

} // namespace oru::test
