#pragma once
// The common application controller: turns the user's global actions into changes of the
// observable state and calls on the application, owns the list of open images with their loading
// and saving, remembers the view and filter state between runs and relays the UI state of the
// registered widgets. Products derive from it. GUI thread only.

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/io/IStickyness.h"
#include "plugin/common/io/ImageFileAbstraction.h"

#include <cstdint>
#include <set>
#include <vector>

namespace oru::eos {
class FileSystemWatcher;
}

namespace oru::plugin_common {

class BaseApplication;
class MouseClickPositionOverlay;

class BaseApplicationController : public ApplicationController, public IStickyness
{
public:
    // One open image: its names, its own undo history, history list and filter-module stack.
    class ImageFile
    {
    public:
        // The history list comes from the factory of the controller that lists the file.
        ImageFile(const text::FastString& fileName, BaseFactory& factory);
        ImageFile(const ImageFile&) = delete;
        ImageFile& operator=(const ImageFile&) = delete;
        virtual ~ImageFile();

        bool _initialized = false;
        // Handed over by another process: a new document of its own, saved by OK only once it
        // has been shown here, so that it never takes the conversion of the one being edited.
        bool _handedOver = false;
        text::FastString _fileName;
        text::FastString _saveFileName;
        util::SharedPtr<undo::CommandManager> _commandManager;
        util::SharedPtr<IHistoryComparisonList> _historyList;
        ModuleList _filterModules;
        std::vector<util::ScopedConnection> _connections;
    };

    // What a load gives: the image with its metadata and profile; empty when nothing was read.
    using LoadedImage = ImageFileAbstraction::Ptr;

    static constexpr uint64_t NoImage = ~uint64_t(0);

    // Without a factory the default BaseFactory is used.
    BaseApplicationController(BaseApplication* application, const util::SharedPtr<BaseFactory>& factory);
    ~BaseApplicationController() override;

    // What script commands do to the editor (BaseApplicationControllerScripting.cpp).
    void saveScreenshot(const text::FastString& folder) override;
    void quit() override;
    bool saveAndQuit() override;
    std::uint64_t currentImage() const override;
    bool selectImage(std::uint64_t index) override;
    void setImageSaveName(std::uint64_t index, const text::FastString& name) override;
    bool setZoomStage(int stage) override;
    bool toggleZoom() override;
    void setZoomCenter(double x, double y) override;
    void setZoomFactor(double factor) override;
    void setPreviewMode(int id) override;
    ModuleList scriptFilterModules() const override;
    void callWhenPreviewFinished(const util::Function0<void>& done) override;
    std::vector<ImageNames> scriptImageNames() const override;
    void cancel() override;
    void requestCancel() override;
    void acceptAndQuit() override;
    // Remembers the filter state, saves every image (the current one first) and, only when all
    // were saved, saves the sticky states and quits with 1. Nothing before a photograph is shown.
    void ok() override;
    void openImages() override;
    void saveImageAs() override;
    void saveFilterStateAsPreset() override;
    void openWebHelp() override;
    void applySelectively() override;
    void showOptionsDialog() override;
    void undo() override;
    void redo() override;
    void toggleSidePanels() override;
    void cycleBackgroundColor() override;
    void showError(const text::FastString& message) override;
    gui::Window* mainWindow() override;
    bool isAboutMode() const override;
    void beginImageLoad() override;
    void endImageLoad() override;
    BaseFactory& factory() override;
    int32_t lastIndex(const ModuleList& list) const override;
    bool findPresetConfiguration(const text::FastString& name,
                                 util::SharedPtr<FilterModuleXMLConfiguration>& configuration) override;
    bool registerStatefulUiElement(StatefulUiElement* element) override;
    bool unregisterStatefulUiElement(StatefulUiElement* element) override;
    UiStateFlags captureUiState() override;
    void applyUiState(const UiStateFlags& flags) override;

    // The controller as a stateful element: panels, help panel, background and preview kind.
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    // The remembered view: background, preview kind, panels, help panel.
    void loadStickyState() override;
    void saveStickyState() override;

    virtual void updateHandlerComparisonModules();
    virtual void updateHandlerFilterModules();
    // Appends the names not listed yet (exact comparison).
    void addImageFiles(const std::vector<text::FastString>& names) override;
    // Files another process handed over, each a document of its own (see ImageFile::_handedOver).
    void addHandedOverImageFiles(const std::vector<text::FastString>& names);
    virtual void reloadShaders();
    // Position -1 saves outside the OK road; false when the image was not written.
    bool saveImage(uint64_t index, int64_t position) override;
    virtual void setSaveFileName(uint64_t index, const text::FastString& name);
    virtual text::FastString saveFileName(uint64_t index) const;
    // Re-applies the filter state remembered on the last OK as one undoable step.
    virtual void applyStickyFilterState();
    virtual void loadImage(uint64_t index);
    virtual void imageOpened(const util::SharedPtr<BaseImageHandler>& handler);
    // The image is read and about to be set up with these sizes; work that needs only its sizes
    // may start here and run beside the set-up.
    virtual void imageAboutToBeSetUp(const LoadedImage& image, const math::Vec2i& preferredSize, double scaleX,
                                     double scaleY);
    // Writes the image file (the handler's full-resolution result); failures throw.
    virtual void saveImageWithProgress(const ImageFileAbstraction::Ptr& image,
                                       const text::FastString& progressText, int option);
    virtual LoadedImage loadImageWithProgress(const text::FastString& fileName);
    virtual void createDefaultFilterModules();
    virtual void imageLoaded();
    virtual void imageSaved(const text::FastString& saveFileName);
    virtual void reportSaveError(const text::FastString& saveFileName, const text::FastString& message);
    // Empty when the image cannot be opened; the user has been told why.
    virtual util::SharedPtr<BaseImageHandler> openImage(ImageFile& image);
    virtual void saveStickyFilterState();
    virtual void onImageAvailableChanged(bool available);
    virtual void onImageHandlerChanged();

    BaseApplication* application() const { return _application; }
    void setImageFiles(const std::vector<text::FastString>& names);
    std::vector<text::FastString> imageFileNames() const;
    void selectFirstImage();
    void selectFirstImageIfNone();
    // True only when every image was saved; every image is attempted.
    bool saveAllImages();
    bool saveImageUnpositioned(uint64_t index);
    void takeScreenshot(const text::FastString& fileName);
    // Starts the help tour unless this user was offered it before; the offer is remembered either way.
    void startHelpTourOnce(const text::FastString& tourId);

    const std::vector<util::SharedPtr<ImageFile>>& imageFiles() const { return _imageFiles; }
    uint64_t previousImageIndex() const { return _previousImageIndex; }
    size_t statefulUiElementCount() const { return _statefulUiElements.size(); }
    bool hasShaderWatcher() const { return static_cast<bool>(_shaderWatcher); }
    bool hasCommonShaderWatcher() const { return static_cast<bool>(_commonShaderWatcher); }

protected:
    // OK has a photograph to accept; logs when not.
    bool readyForOk() const;
    // On a worker behind the GUI-blocking performer's progress dialog; inline without one.
    void performBlocking(const util::Function0<void>& job, const text::FastString& text);
    void updateImageCount();
    void onPinToolStateChanged();
    void onCurrentImageAboutToChange();

    std::vector<util::SharedPtr<ImageFile>> _imageFiles;
    util::SharedPtr<BaseFactory> _factory;
    BaseApplication* _application = nullptr;
    util::SharedPtr<MouseClickPositionOverlay> _pinToolControl;
    std::set<StatefulUiElement*> _statefulUiElements;
    util::SharedPtr<eos::FileSystemWatcher> _shaderWatcher;
    util::SharedPtr<eos::FileSystemWatcher> _commonShaderWatcher;
    uint64_t _previousImageIndex = NoImage;
    std::vector<util::ScopedConnection> _connections;
    std::vector<util::ScopedConnection> _filterModuleConnections;
};

} // namespace oru::plugin_common
