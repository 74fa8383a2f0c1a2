/*
 * Runs one invocation of a filter between the host's selector calls and a derived class that does
 * the imaging. The constructor locks the host's persistent byte and reads two request flags from
 * the descriptor; prepare then settles memory, and start picks one of several runs through the
 * virtual methods. The result state passes from readIncomingResult through the run to
 * finalResultState, which writes it back under the same 'dRes' key. The destructor clears and
 * unlocks the persistent byte, so the next instance on that handle sees a later run.
 */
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
        // Only a handle made here marks a first run; one kept from an earlier invocation holds the
        // 0 that the destructor left.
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
        // An error already in the result word, including the out-of-memory just set, skips the
        // lock; isFirstRun then answers true.
        if (*_data && (!_result || *_result == 0)) {
            _firstRunByte = reinterpret_cast<std::uint8_t*>(
                _filterRecord->lockHandle(reinterpret_cast<host::Handle>(*_data)));
            if (_firstRunByte && allocated)
                *_firstRunByte = 1;
        }
    }
    {
        // The block ends this reader before readMemoryRequest opens its own on the same
        // descriptor.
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

std::int32_t PhotoshopFilterInterface::about(const util::SharedPtr<PhotoshopAboutRecord>& record)
{
    // The plug-in has no window of its own before About, so the parent is the host's main window.
    _parentWindow = 0;
    if (record) {
        if (host::BasicSuite* basic = record->basicSuite(); basic && basic->acquireSuite) {
            // The suite is held just long enough to ask for the window. Any failure leaves the
            // parent at 0, and About still runs.
            const void* suite = nullptr;
            if (basic->acquireSuite(host::kUIHooksSuiteName, 1, &suite) == 0 && suite) {
                const auto* hooks = static_cast<const host::UIHooksSuite1*>(suite);
                if (hooks->mainApplicationWindow)
                    _parentWindow = hooks->mainApplicationWindow();
                if (basic->releaseSuite)
                    basic->releaseSuite(host::kUIHooksSuiteName, 1);
            }
        }
    }
    return runAbout();
}

std::int32_t PhotoshopFilterInterface::prepare()
{
    // Must come before any rect is set, because the record picks its 16-bit or 32-bit rect fields
    // by this flag.
    _filterRecord->setUsing32BitCoordinates(true);
    const std::int64_t maxSpace = _filterRecord->maxSpace();
    if (_pasteFromTempFile) {
        // A paste from the temp file takes precedence over a memory request and asks the host for
        // no buffer space.
        _filterRecord->setBufferSpace(0);
        return 0;
    }
    if (_hasMemoryRequest) {
        // Compared unsigned after sign extension: a negative request asks for everything.
        const std::uint64_t request = std::uint64_t(_memoryRequest);
        const std::uint64_t available = std::uint64_t(maxSpace);
        _filterRecord->setBufferSpace(std::int32_t(request < available ? request : available));
        return 0;
    }
    ORU_LOG(debug::LogDebug, "Photoshop: Filter - max mem = %*") % maxSpace;
    const std::int64_t space = bufferSpaceFor(maxSpace);
    _filterRecord->setBufferSpace(std::int32_t(space));
    ORU_LOG(debug::LogDebug, "Photoshop: Filter - req mem = %*") % space;
    return maxSpace == 0 ? kErrorParm : 0;
}

std::int32_t PhotoshopFilterInterface::start()
{
    // Comes first because its first call resets _resultState, which would wipe a state set by the
    // run.
    readIncomingResult();
    std::int32_t result;
    if (!supportsImageMode(_filterRecord->imageMode())) {
        result = kResultUnsupportedMode;
    } else if (_pasteFromTempFile) {
        result = runFromTempFile();
    } else if (_hasMemoryRequest) {
        result = cancelRun();
    } else {
        // 0 means undecided, 1 with dialog, 2 without. Once decided, the mode stays for the life
        // of the instance.
        if (_dialogMode == 0)
            _dialogMode = _filterRecord->shouldShowDialog() ? 1 : 2;
        if (_dialogMode == 1) {
            result = runWithDialog();
        } else {
            result = runWithoutDialog();
            _resultState = kStateOk;
        }
    }
    // Photoshop keeps sending the continue selector while rects are set, so they are cleared
    // whatever the run answered.
    _filterRecord->clearRects();
    return result;
}

std::int32_t PhotoshopFilterInterface::continueFilter()
{
    _filterRecord->clearRects();
    return 0;
}

// _incomingState is 0 before the read, 1 after an ordinary one and 2 after a special value. Later
// calls just repeat the answer, so _resultState is reset once only.
bool PhotoshopFilterInterface::readIncomingResult()
{
    if (!_filterRecord) {
        _incomingState = 1;
    } else if (_incomingState == 0) {
        std::int32_t value = 0;
        bool found = false;
        {
            std::unique_ptr<PhotoshopDescriptorReader> reader(_filterRecord->createDescriptorReader());
            found = reader && reader->readInteger(host::fourCC("dRes"), value);
        }
        _resultState = 0;
        _separateLayerFlag = false;
        _incomingState = 1;
        if (found) {
            switch (value) {
            case 1:
                _resultState = kStateBrush, _incomingState = 2;
                break;
            case 2:
                _resultState = kStateSeparateLayer, _incomingState = 2;
                break;
            case 3:
                _resultState = kStateSeparateLayer, _incomingState = 2;
                _separateLayerFlag = true;
                break;
            case 4:
                _resultState = kStateDone, _incomingState = 2;
                break;
            default:
                // Any other number is kept as it is: a recorded 5104 becomes the state, yet the
                // method answers false.
                _resultState = value;
                break;
            }
        }
        _isPhotoshopHost = _filterRecord->isPhotoshopHost();
    }
    return _incomingState == 2;
}

std::int32_t PhotoshopFilterInterface::cancelRun()
{
    if (_filterRecord) {
        std::unique_ptr<PhotoshopDescriptorWriter> writer(_filterRecord->createDescriptorWriter());
        if (writer)
            writer->writeInteger(host::fourCC("dRes"), kStateOk);
    }
    _resultState = kStateOk;
    if (_filterRecord)
        _filterRecord->clearRects();
    return host::kUserCancelled;
}

// A state of 5100 becomes 5104. A special request still standing moves to its repeat state: an
// incoming 2 was stored as 5103 and is recorded as 5106. Other states are written unchanged.
std::int32_t PhotoshopFilterInterface::finalResultState(PhotoshopDescriptorWriter* writer)
{
    if (_resultState == kStateOk) {
        _resultState = kStateDone;
    } else if (readIncomingResult()) {
        if (_resultState == kStateSeparateLayer)
            _resultState = kStateSeparateLayerAgain;
        else if (_resultState == kStateBrush)
            _resultState = kStateBrushAgain;
    }
    if (writer)
        writer->writeInteger(host::fourCC("dRes"), _resultState);
    return _resultState;
}

std::int32_t PhotoshopFilterInterface::handleIncomingState4(PhotoshopFilterRecord& record)
{
    std::int32_t value = 0;
    {
        // The reader is gone before the writer below is created on the same descriptor.
        std::unique_ptr<PhotoshopDescriptorReader> reader(record.createDescriptorReader());
        if (!reader || !reader->readInteger(host::fourCC("dRes"), value) || value != 4)
            return 0;
    }
    {
        std::unique_ptr<PhotoshopDescriptorWriter> writer(record.createDescriptorWriter());
        if (writer)
            writer->writeInteger(host::fourCC("dRes"), kStateOk);
    }
    // The flag goes first so that clearRects resets the 32-bit rects when the host has them.
    record.setUsing32BitCoordinates(true);
    record.clearRects();
    return host::kUserCancelled;
}

bool PhotoshopFilterInterface::readMemoryRequest(std::int64_t& value) const
{
    // Zeroed first, so a caller that gets false still has a defined value.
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

// Takes the same one-time decision as start, so it may be asked earlier. Without a record the mode
// stays 0 and the answer is true.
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

// A window found by about is kept; otherwise the record is asked until it gives one.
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

// The base refuses every mode, so start answers kResultUnsupportedMode until a derived class
// overrides this.
bool PhotoshopFilterInterface::supportsImageMode(std::int32_t) const
{
    return false;
}

std::int64_t PhotoshopFilterInterface::bufferSpaceFor(std::int64_t maxSpace) const
{
    // Leaves 10,485,760 bytes to the host: a maxSpace of 100,000,000 gives 89,514,240, and
    // anything up to the reserve gives 0.
    return maxSpace <= 0xA00000 ? 0 : maxSpace - 0xA00000;
}

} // namespace oru::photoshop
