#pragma once
// The product-independent layer between the plug-in entry and a product's filter instance: the
// filter record, the host's persistent data slot and result word, the flags a companion tool puts
// into the incoming descriptor, the host queries, and the temp-file run.

#include <cstdint>

#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"
#include "text/FastString.h"

namespace oru::photoshop {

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
