#pragma once
// The product-independent layer between the plug-in entry and a product's filter instance: the
// filter record, the host's persistent data slot and result word, the flags a companion tool puts
// into the incoming descriptor, the host queries, and the temp-file run.

#include <cstdint>

#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"
#include "text/FastString.h"

namespace oru::photoshop {

class PhotoshopDescriptorWriter;

// Host result codes the selectors answer besides the host's own.
inline constexpr std::int32_t kResultException = -30100;
inline constexpr std::int32_t kResultUnsupportedMode = -30101;
inline constexpr std::int32_t kResultNoApplication = -50;

// Result states recorded under 'dRes'.
inline constexpr std::int32_t kStateOk = 5100;
inline constexpr std::int32_t kStateBrush = 5102;
inline constexpr std::int32_t kStateSeparateLayer = 5103;
inline constexpr std::int32_t kStateDone = 5104;
inline constexpr std::int32_t kStateBrushAgain = 5105;
inline constexpr std::int32_t kStateSeparateLayerAgain = 5106;

class PhotoshopModuleInterface
{
public:
    PhotoshopModuleInterface() = default;
    PhotoshopModuleInterface(const PhotoshopModuleInterface&) = delete;
    PhotoshopModuleInterface& operator=(const PhotoshopModuleInterface&) = delete;
    virtual ~PhotoshopModuleInterface() = default;

    // The native window to own the plug-in's windows; 0 for none.
    virtual std::intptr_t parentWindow() = 0;
    virtual bool hasFilterRecord() const { return false; }
    virtual bool reservedQuery() const { return false; }
    virtual void reservedHook() {}
};

class PhotoshopFilterInterface : public PhotoshopModuleInterface
{
public:
    // record is empty for About; data and result may be null.
    PhotoshopFilterInterface(const PhotoshopFilterRecord::Ptr& record, std::intptr_t* data,
                             std::int16_t* result);
    ~PhotoshopFilterInterface() override;

    std::intptr_t parentWindow() override;
    bool hasFilterRecord() const override { return bool(_filterRecord); }

    virtual void progress(const text::FastString& text, double fraction);
    virtual void reservedHook2() {}
    virtual std::int32_t runAbout() = 0;
    virtual std::int32_t runWithDialog() = 0;
    virtual std::int32_t runWithoutDialog() = 0;
    // Copies a precomputed result from the file the descriptor's 'TIfn' names into the document.
    virtual std::int32_t runFromTempFile();
    virtual bool supportsImageMode(std::int32_t mode) const;
    virtual std::int64_t bufferSpaceFor(std::int64_t maxSpace) const;

    // Selector handlers; each answers the host result.
    std::int32_t about(const util::SharedPtr<PhotoshopAboutRecord>& record);
    std::int32_t parameters() { return 0; }
    std::int32_t prepare();
    std::int32_t start();
    std::int32_t continueFilter();
    std::int32_t finish() { return 0; }

    // Reads 'dRes' on first use; true when it was one of the special values 1 to 4.
    bool readIncomingResult();
    // Records 5100 at once; answers -128.
    std::int32_t cancelRun();
    // The state recorded at the end of the invocation, written into the writer when there is one.
    std::int32_t finalResultState(PhotoshopDescriptorWriter* writer);
    // Before an instance exists: an incoming 'dRes' of 4 ends the invocation (-128) after
    // recording 5100; otherwise 0.
    static std::int32_t handleIncomingState4(PhotoshopFilterRecord& record);

    std::int32_t resultState() const { return _resultState; }
    std::int32_t dialogMode() const { return _dialogMode; }

    bool isFirstRun() const;
    bool runsWithoutDialog();
    bool isPhotoshopHost() const { return _isPhotoshopHost; }
    bool separateLayerAllowed() const { return _isPhotoshopHost && !_separateLayerFlag; }
    bool isSmartObject() const;
    bool readMemoryRequest(std::int64_t& value) const;
    bool pasteFromTempFile() const { return _pasteFromTempFile; }
    bool hasMemoryRequest() const { return _hasMemoryRequest; }
    std::int64_t memoryRequest() const { return _memoryRequest; }
    const PhotoshopFilterRecord::Ptr& filterRecord() const { return _filterRecord; }

protected:
    PhotoshopFilterRecord::Ptr _filterRecord;
    std::intptr_t* _data;
    std::int16_t* _result;
    std::int32_t _resultState = 0;
    std::int32_t _incomingState = 0;
    bool _separateLayerFlag = false;
    bool _isPhotoshopHost = false;
    bool _pasteFromTempFile = false;
    bool _hasMemoryRequest = false;
    std::int64_t _memoryRequest = 0;
    std::int32_t _dialogMode = 0;
    std::uint8_t* _firstRunByte = nullptr;
    std::intptr_t _parentWindow = 0;
};

} // namespace oru::photoshop
