#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterInterface.h"

#include "debug/Log.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"

#include <memory>

namespace oru::photoshop {

PhotoshopFilterInterface::PhotoshopFilterInterface(const PhotoshopFilterRecord::Ptr& record,
                                                   std::intptr_t* data, std::int16_t* result)
    : _filterRecord(record), _data(data), _result(result)
{
    if (!_filterRecord)
        return;
    _isPhotoshopHost = _filterRecord->isPhotoshopHost();
    if (_data) {
        bool allocated = false;
        if (!*_data) {
            host::Handle h = _filterRecord->newHandle(1);
            if (h) {
                *_data = reinterpret_cast<std::intptr_t>(h);
                allocated = true;
            } else if (_result) {
                *_result = host::kOutOfMemory;
            }
        }
        if (*_data && (!_result || *_result == 0)) {
            _firstRunByte = reinterpret_cast<std::uint8_t*>(
                _filterRecord->lockHandle(reinterpret_cast<host::Handle>(*_data)));
            if (_firstRunByte && allocated)
                *_firstRunByte = 1;
        }
    }
    {
        std::unique_ptr<PhotoshopDescriptorReader> reader(_filterRecord->createDescriptorReader());
        std::int32_t v = 0;
        _pasteFromTempFile = reader && reader->readInteger(host::fourCC("cpTI"), v) && v == 1;
    }
    _hasMemoryRequest = readMemoryRequest(_memoryRequest);
}

PhotoshopFilterInterface::~PhotoshopFilterInterface()
{
    if (_firstRunByte) {
        *_firstRunByte = 0;
        _firstRunByte = nullptr;
    }
    if (_data && *_data && _filterRecord)
        _filterRecord->unlockHandle(reinterpret_cast<host::Handle>(*_data));
}

bool PhotoshopFilterInterface::readMemoryRequest(std::int64_t& value) const
{
    value = 0;
    if (!_filterRecord)
        return false;
    std::unique_ptr<PhotoshopDescriptorReader> reader(_filterRecord->createDescriptorReader());
    std::int32_t v = 0;
    if (!reader || !reader->readInteger(host::fourCC("dmmy"), v))
        return false;
    value = v;
    return true;
}

bool PhotoshopFilterInterface::isFirstRun() const
{
    return _firstRunByte ? *_firstRunByte != 0 : true;
}

bool PhotoshopFilterInterface::runsWithoutDialog()
{
    if (_dialogMode == 0 && _filterRecord)
        _dialogMode = _filterRecord->shouldShowDialog() ? 1 : 2;
    return _dialogMode != 1;
}

bool PhotoshopFilterInterface::isSmartObject() const
{
    return _filterRecord && _filterRecord->isSmartObject();
}

std::intptr_t PhotoshopFilterInterface::parentWindow()
{
    if (!_parentWindow && _filterRecord)
        _parentWindow = _filterRecord->parentWindow();
    return _parentWindow;
}

void PhotoshopFilterInterface::progress(const text::FastString& text, double fraction)
{
    ORU_LOG(debug::LogInfo, "Filter progress: %* %*") % text % fraction;
}

bool PhotoshopFilterInterface::supportsImageMode(std::int32_t) const
{
    return false;
}

std::int64_t PhotoshopFilterInterface::bufferSpaceFor(std::int64_t maxSpace) const
{
    return maxSpace <= 0xA00000 ? 0 : maxSpace - 0xA00000;
}

} // namespace oru::photoshop
