/*
 * Wraps the host's filter record and its callbacks in typed calls for geometry, pixel buffers,
 * progress, metadata, the colour profile and host queries. Image access is a sequence: choose
 * planes, rate and rects, call advanceState, then read the buffer pointers that the host filled
 * in. The in, out and mask rects live in 16-bit or 32-bit fields depending on one flag, so that
 * flag has to be set before they are used. Advancing, the progress callback, metadata and the
 * profile are passed to the main thread, while the other calls run on the caller's thread. Suites,
 * procs and big-document data are optional, and most calls have an answer for their absence.
 */
#include "plugin/common/host_integration/photoshop/filter/PhotoshopFilterRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assert/Assert.h"
#include "binary_parse/ByteArrayCursor.h"
#include "debug/Log.h"
#include "eos/MainThreadCaller.h"
#include "icc/ColorProfile.h"
#include "imaging/ImageData.h"
#include "imgio/Metadata.h"
#include "plugin/common/host_integration/photoshop/PhotoshopDescriptor.h"
#include "text/Utf.h"

namespace oru::photoshop {

using math::Recti;
using math::Vec2i;
using text::FastString;

namespace {

// Shared by all records and stored as given; nothing here deletes it, so it must outlive its use
// in parentWindow.
PhotoshopFilterRecord::WindowQuery* s_windowQuery = nullptr;

Vec2i toVec(const host::Point16& p)
{
    return Vec2i(p.h, p.v);
}
Vec2i toVec(const host::Point32& p)
{
    return Vec2i(p.h, p.v);
}
Recti toRect(const host::Rect16& r)
{
    return Recti(Vec2i(r.left, r.top), Vec2i(r.right, r.bottom));
}
Recti toRect(const host::Rect32& r)
{
    return Recti(Vec2i(r.left, r.top), Vec2i(r.right, r.bottom));
}
// The host's 16-bit fields take the low 16 bits, unchecked.
host::Rect16 toRect16(const Recti& r)
{
    // The host's order is top, left, bottom, right, so y comes before x: mins (10, 20) and maxs
    // (30, 40) become {20, 10, 40, 30}. A coordinate of 40000 would wrap to -25536 here, which is
    // why large documents need the 32-bit rects.
    return host::Rect16{std::int16_t(r.mins.y), std::int16_t(r.mins.x), std::int16_t(r.maxs.y),
                        std::int16_t(r.maxs.x)};
}
host::Rect32 toRect32(const Recti& r)
{
    return host::Rect32{r.mins.y, r.mins.x, r.maxs.y, r.maxs.x};
}

// Bytes for one channel of one pixel, and the number of colour channels; both are 0 for a mode
// that is not in the table.
struct ModeInfo
{
    int bytes;
    int channels;
};

ModeInfo modeInfo(int mode)
{
    switch (mode) {
    case 1:
        return {1, 1};
    case 3:
        return {1, 3};
    case 4:
        return {1, 4};
    case 9:
        return {1, 3};
    case 10:
        return {2, 1};
    case 11:
        // Two bytes times three channels is the 6-byte column step that readReducedImage expects
        // for such a mode.
        return {2, 3};
    case 12:
        return {2, 3};
    case 13:
        return {2, 4};
    case 16:
        return {4, 3};
    case 17:
        return {4, 1};
    default:
        return {0, 0};
    }
}

// Acquire and release must name the same suite, so setProgressText and the destructor share these
// constants.
const char* const kProgressSuite = host::kProgressSuiteName;
const char* const kZStringSuite = host::kZStringSuiteName;

// Acquires a suite for the scope; null when the host has none.
template <class Suite> class ScopedSuite
{
public:
    ScopedSuite(host::BasicSuite* basic, const char* name, std::int32_t version)
        : _basic(basic), _name(name), _version(version)
    {
        // Success and pointer are kept apart: a host may report success with a null suite, and
        // that acquisition still has to be released. Users therefore test get() before calling
        // into the suite.
        const void* p = nullptr;
        if (_basic && _basic->acquireSuite && _basic->acquireSuite(name, version, &p) == 0) {
            _acquired = true;
            _suite = static_cast<const Suite*>(p);
        }
    }
    ~ScopedSuite()
    {
        if (_acquired && _basic->releaseSuite)
            _basic->releaseSuite(_name, _version);
    }
    // A copy would release the same acquisition twice.
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;
    const Suite* get() const { return _suite; }
    bool acquired() const { return _acquired; }

private:
    host::BasicSuite* _basic;
    const char* _name;
    std::int32_t _version;
    bool _acquired = false;
    const Suite* _suite = nullptr;
};

// -1 means not asked yet or not answered; isSmartObject tests major for this.
struct HostVersion
{
    std::int32_t major = -1, minor = -1, fix = -1;
};
// One cache for the whole process, as the host's version cannot change while it runs. It is filled
// by the first successful query in isSmartObject.
HostVersion s_version;

// Asks the host whether the target layer has the smart-object key, through its action suites.
bool actionQuerySmartObject(host::BasicSuite* basic)
{
    // An early return below releases the suites acquired so far through their destructors.
    ScopedSuite<host::ActionDescriptorSuite2> descriptors(basic, host::kActionDescriptorSuiteName, 2);
    if (!descriptors.get())
        return false;
    ScopedSuite<host::ActionReferenceSuite2> references(basic, host::kActionReferenceSuiteName, 2);
    if (!references.get())
        return false;
    ScopedSuite<host::BasicActionControlSuite1> control(basic, host::kBasicActionControlSuiteName, 1);
    if (!control.get())
        return false;
    const host::ActionDescriptorSuite2& ds = *descriptors.get();
    const host::ActionReferenceSuite2& rs = *references.get();
    const host::BasicActionControlSuite1& cs = *control.get();
    // Every function used below is checked up front, so the chain of calls can run without further
    // null tests.
    if (!ds.hasKey || !ds.free || !rs.make || !rs.putProperty || !rs.putEnumerated || !rs.free || !cs.get ||
        !cs.stringIDToTypeID)
        return false;
    bool answer = false;
    host::ActionReference reference = nullptr;
    host::ActionDescriptor result = nullptr;
    std::uint32_t smartObject = 0;
    // The chain builds a reference to the smartObject property of the targeted layer and asks the
    // host for it. It stops at the first call that fails, which leaves the answer false.
    if (rs.make(&reference) == 0 && reference && cs.stringIDToTypeID("smartObject", &smartObject) == 0 &&
        rs.putProperty(reference, host::fourCC("Prpr"), smartObject) == 0 &&
        rs.putEnumerated(reference, host::fourCC("Lyr "), host::fourCC("Ordn"), host::fourCC("Trgt")) == 0 &&
        cs.get(&result, reference) == 0 && result) {
        std::uint8_t has = 0;
        answer = ds.hasKey(result, smartObject, &has) == 0 && has != 0;
    }
    // Freed outside the chain, so a failure halfway still gives back whatever had been made by
    // then.
    if (result)
        ds.free(result);
    if (reference)
        rs.free(reference);
    return answer;
}

} // namespace

// The about record wins when there is one; otherwise the suite comes from the message block, and
// null means neither had it.
host::BasicSuite* PhotoshopAboutRecord::basicSuite() const
{
    if (_about)
        return _about->sSPBasic;
    const host::PluginMessageBlock* m = messageBlock();
    return m ? m->basic : nullptr;
}

void* PhotoshopAboutRecord::pluginRef() const
{
    if (_about)
        return _about->plugInRef;
    const host::PluginMessageBlock* m = messageBlock();
    return m ? m->plugInRef : nullptr;
}

const host::PluginMessageBlock* PhotoshopAboutRecord::messageBlock() const
{
    // Both pointer levels and the check code are tested before another field of the block is used.
    if (!_message || !*_message || (*_message)->checkCode != host::fourCC("SPCk"))
        return nullptr;
    return *_message;
}

// The metadata object exists from the start, so metadata() can hand out a copy even when the host
// gave nothing.
PhotoshopFilterRecord::PhotoshopFilterRecord(host::FilterRecord* record)
    : _record(record), _metadata(std::make_unique<imgio::Metadata>())
{
}

// Gives back the two suites that setProgressText keeps between calls, each under the name and
// version it was acquired with.
PhotoshopFilterRecord::~PhotoshopFilterRecord()
{
    host::BasicSuite* basic = basicSuite();
    if (basic && basic->releaseSuite) {
        if (_progressSuite)
            basic->releaseSuite(kProgressSuite, 1);
        if (_zstringSuite)
            basic->releaseSuite(kZStringSuite, 1);
    }
}

// Blocks until the function has run, which is why callers may capture locals by reference. A false
// answer means the call did not run, so results it should have filled in must not be used.
bool PhotoshopFilterRecord::onHostThread(const std::function<void()>& fn)
{
    eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();
    if (!caller.isMainThread())
        return caller.postCallAndWait([&fn] { fn(); });
    fn();
    return true;
}

host::BasicSuite* PhotoshopFilterRecord::basicSuite() const
{
    return _record ? _record->sSPBasic : nullptr;
}

// Does nothing when the buffer already holds a text, so the first cause reported is the one kept.
// A size of 1 or less leaves no room beside the terminator.
void PhotoshopFilterRecord::setFailureText(host::FilterRecord* record, const std::string& text)
{
    if (!record || !record->errorText || record->errorTextSize <= 1 || record->errorText[0] != '\0' || text.empty())
        return;
    const std::size_t room = std::size_t(record->errorTextSize) - 1;
    // With a buffer of 8 the room is 7. If a two-byte letter sits at bytes 6 and 7, byte 7 is a
    // continuation byte, so n steps back to 6 and the whole letter is dropped. A text that fits
    // completely skips the loop.
    std::size_t n = std::min(text.size(), room);
    // Never half a UTF-8 letter at the cut.
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    // Line breaks become spaces, so the host gets a single line.
    for (std::size_t i = 0; i < n; ++i)
        record->errorText[i] = text[i] == '\n' || text[i] == '\r' ? ' ' : text[i];
    record->errorText[n] = '\0';
}

// Has no effect on a host without big-document data; the rects then stay in the 16-bit fields.
void PhotoshopFilterRecord::setUsing32BitCoordinates(bool flag)
{
    if (_record->bigDocumentData)
        _record->bigDocumentData->PluginUsing32BitCoordinates = flag ? 1 : 0;
}

Vec2i PhotoshopFilterRecord::imageSize() const
{
    const host::BigDocumentStruct* big = _record->bigDocumentData;
    // Sizes and the filter rect are values from the host, so the 32-bit fields are read whenever
    // they exist, whatever the coordinate flag says. The same holds for the three getters that
    // follow.
    return big ? toVec(big->imageSize32) : toVec(_record->imageSize);
}

Vec2i PhotoshopFilterRecord::wholeSize() const
{
    const host::BigDocumentStruct* big = _record->bigDocumentData;
    return big ? toVec(big->wholeSize32) : toVec(_record->wholeSize);
}

Vec2i PhotoshopFilterRecord::floatCoord() const
{
    const host::BigDocumentStruct* big = _record->bigDocumentData;
    return big ? toVec(big->floatCoord32) : toVec(_record->floatCoord);
}

Recti PhotoshopFilterRecord::filterRect() const
{
    const host::BigDocumentStruct* big = _record->bigDocumentData;
    return big ? toRect(big->filterRect32) : toRect(_record->filterRect);
}

// The getters and setters of the in, out and mask rects all ask here, so a rect is read from the
// same fields it was written to. Changing the flag between a set and a get would switch to the
// other fields.
bool PhotoshopFilterRecord::use32BitRects() const
{
    const host::BigDocumentStruct* bigDocData = _record->bigDocumentData;
    if (!bigDocData)
        return false;
    if (bigDocData->PluginUsing32BitCoordinates != 0)
        return true;
    ORU_ASSERT(bigDocData->PluginUsing32BitCoordinates != 0);
    ORU_LOG(debug::LogWarning,
            "Photoshop Plug-In: Probably unintended use of small fileds where big documents are supported.");
    return false;
}

Recti PhotoshopFilterRecord::inRect() const
{
    return use32BitRects() ? toRect(_record->bigDocumentData->inRect32) : toRect(_record->inRect);
}
Recti PhotoshopFilterRecord::outRect() const
{
    return use32BitRects() ? toRect(_record->bigDocumentData->outRect32) : toRect(_record->outRect);
}
Recti PhotoshopFilterRecord::maskRect() const
{
    return use32BitRects() ? toRect(_record->bigDocumentData->maskRect32) : toRect(_record->maskRect);
}

void PhotoshopFilterRecord::setInRect(const Recti& r)
{
    if (use32BitRects())
        _record->bigDocumentData->inRect32 = toRect32(r);
    else
        _record->inRect = toRect16(r);
}
void PhotoshopFilterRecord::setOutRect(const Recti& r)
{
    if (use32BitRects())
        _record->bigDocumentData->outRect32 = toRect32(r);
    else
        _record->outRect = toRect16(r);
}
void PhotoshopFilterRecord::setMaskRect(const Recti& r)
{
    if (use32BitRects())
        _record->bigDocumentData->maskRect32 = toRect32(r);
    else
        _record->maskRect = toRect16(r);
}

// Both ends are included: 0 and 2 select three planes.
void PhotoshopFilterRecord::setInPlanes(std::int16_t first, std::int16_t last)
{
    _record->inLoPlane = first;
    _record->inHiPlane = last;
}
void PhotoshopFilterRecord::setOutPlanes(std::int16_t first, std::int16_t last)
{
    _record->outLoPlane = first;
    _record->outHiPlane = last;
}

// Each output may be null when the caller does not need it. The values are those the host left in
// the record, so they belong to the latest advanceState.
void PhotoshopFilterRecord::inputBuffer(void** data, std::int64_t* columnStep, std::int64_t* rowStep,
                                        std::int64_t* planeStep) const
{
    if (data)
        *data = _record->inData;
    if (columnStep)
        *columnStep = _record->inColumnBytes;
    if (rowStep)
        *rowStep = _record->inRowBytes;
    if (planeStep)
        *planeStep = _record->inPlaneBytes;
}
void PhotoshopFilterRecord::outputBuffer(void** data, std::int64_t* columnStep, std::int64_t* rowStep,
                                         std::int64_t* planeStep) const
{
    if (data)
        *data = _record->outData;
    if (columnStep)
        *columnStep = _record->outColumnBytes;
    if (rowStep)
        *rowStep = _record->outRowBytes;
    if (planeStep)
        *planeStep = _record->outPlaneBytes;
}
// There is no column or plane step to report, only the distance between rows.
void PhotoshopFilterRecord::maskBuffer(void** data, std::int64_t* rowStep) const
{
    if (data)
        *data = _record->maskData;
    if (rowStep)
        *rowStep = _record->maskRowBytes;
}

// Answers 0 for a mode outside the table, which callers have to expect before they multiply or
// divide by it.
int PhotoshopFilterRecord::bytesPerChannel() const
{
    return modeInfo(_record->imageMode).bytes;
}
int PhotoshopFilterRecord::channelCount() const
{
    return modeInfo(_record->imageMode).channels;
}
int PhotoshopFilterRecord::imageMode() const
{
    return _record->imageMode;
}
bool PhotoshopFilterRecord::hasTransparency() const
{
    return _record->inTransparencyMask == 1;
}
bool PhotoshopFilterRecord::hasSelectionMask() const
{
    return _record->haveMask != 0;
}

void PhotoshopFilterRecord::setInputRate(double rate)
{
    ORU_ASSERT(rate >= 0.0);
    // The host takes the rate as 16.16 fixed point: 1.0 is 65536 and 4.0 is 262144. The rate has
    // to stay below 32768 to fit the 32-bit field.
    _record->inputRate = std::int32_t(std::floor(rate * 65536.0));
}
void PhotoshopFilterRecord::setMaskRate(double rate)
{
    ORU_ASSERT(rate >= 0.0);
    _record->maskRate = std::int32_t(std::floor(rate * 65536.0));
}

// Answers the layout that is now in force as a request, or 0 when the host has no alternate
// layouts and the record was left alone.
std::int16_t PhotoshopFilterRecord::setWantLayout(std::int16_t layout)
{
    if (!_record->supportsAlternateLayouts)
        return 0;
    _record->wantLayout = layout;
    return layout;
}

int PhotoshopFilterRecord::advanceState()
{
    // A missing callback is reported as an error code, so callers need only test for a result
    // other than 0.
    if (!_record->advanceState)
        return host::kBadParameter;
    int result = 0;
    // The session's end stopped the work that asked: its buffers were never handed out.
    if (!onHostThread([&] { result = _record->advanceState(); }))
        return host::kUserCancelled;
    return result;
}

void PhotoshopFilterRecord::setProgress(std::int32_t done, std::int32_t total)
{
    // Drops calls that bring nothing new. After 5 of 10, a second 5 or a 3 of 10 is ignored, while
    // 6 of 10, a restart at 0 or a new total gets through.
    if (total == _lastTotal && !(done > _lastProgress) && done != 0)
        return;
    ORU_LOG(debug::LogDebug, "PFR: progress %*") % done;
    if (_record->progressProc)
        onHostThread([&] { _record->progressProc(done, total); });
    _lastProgress = done;
    _lastTotal = total;
}

void PhotoshopFilterRecord::setProgressText(const FastString& text)
{
    if (text == _progressText)
        return;
    // Remembered before the suites are looked up, so the same text is not tried again even if the
    // host could not show it.
    _progressText = text;
    host::BasicSuite* basic = basicSuite();
    if (!basic || !basic->acquireSuite)
        return;
    // Acquired on first need and then held until the destructor, which saves a lookup for each new
    // text.
    if (!_progressSuite) {
        const void* p = nullptr;
        if (basic->acquireSuite(kProgressSuite, 1, &p) == 0 && p)
            _progressSuite = static_cast<const host::ProgressSuite1*>(p);
    }
    if (_progressSuite && !_zstringSuite) {
        const void* p = nullptr;
        if (basic->acquireSuite(kZStringSuite, 1, &p) == 0 && p)
            _zstringSuite = static_cast<const host::ZStringSuite1*>(p);
    }
    if (!_progressSuite || !_zstringSuite || !_progressSuite->setText || !_zstringSuite->make ||
        !_zstringSuite->release)
        return;
    const std::string copy = _progressText.toStdString();
    host::ZString z = nullptr;
    const std::int32_t rc = _zstringSuite->make(copy.c_str(), copy.size(), &z);
    _progressSuite->setText(z);
    // The string was made for this one call, so it is released as soon as the text is set.
    _zstringSuite->release(z);
    ORU_LOG(debug::LogInfo, "Progress info set to %* (%*)") % _progressText % rc;
}

bool PhotoshopFilterRecord::testAbort() const
{
    // Only an answer of exactly 1 counts as an abort; a host without the callback never aborts.
    return _record->abortProc && _record->abortProc() == 1;
}
std::int64_t PhotoshopFilterRecord::maxSpace() const
{
    return _record->maxSpace;
}
std::int64_t PhotoshopFilterRecord::bufferSpace() const
{
    return _record->bufferSpace;
}
void PhotoshopFilterRecord::setBufferSpace(std::int32_t space)
{
    _record->bufferSpace = space;
}

// Goes through the setters, so the coordinate flag at this moment decides which fields are reset.
void PhotoshopFilterRecord::clearRects()
{
    setInRect(Recti());
    setOutRect(Recti());
    setMaskRect(Recti());
}

host::Handle PhotoshopFilterRecord::newHandle(std::int32_t size) const
{
    const host::HandleProcs* procs = _record->handleProcs;
    return procs && procs->newHandle ? procs->newHandle(size) : nullptr;
}

// Null for an empty handle or missing procs, and whatever the host answers otherwise, so the
// result needs a test before use. Each successful lock is to be paired with unlockHandle.
char* PhotoshopFilterRecord::lockHandle(host::Handle h) const
{
    const host::HandleProcs* procs = _record->handleProcs;
    if (!h || !procs || !procs->lock)
        return nullptr;
    return procs->lock(h, 1);
}

void PhotoshopFilterRecord::unlockHandle(host::Handle h) const
{
    const host::HandleProcs* procs = _record->handleProcs;
    if (h && procs && procs->unlock)
        procs->unlock(h);
}

// A table of another version or length is refused as a whole. Code that has passed this check
// calls dispose, getSize, lock and unlock without testing them again.
bool PhotoshopFilterRecord::handleProcsUsable() const
{
    const host::HandleProcs* p = _record->handleProcs;
    return p && p->version == 1 && p->count == 8 && p->newHandle && p->dispose && p->getSize && p->lock &&
           p->unlock;
}

bool PhotoshopFilterRecord::propertyProcsUsable() const
{
    const host::PropertyProcs* p = _record->propertyProcs;
    return p && p->version == 1 && p->count == 2 && p->get;
}

util::SharedPtr<imgio::Metadata> PhotoshopFilterRecord::metadata()
{
    if (!_metadataRead) {
        onHostThread([this] { readHostMetadata(); });
        // Set after the read and whatever its outcome, because readHostMetadata clears the flag on
        // entry. A host that gave nothing is therefore not asked again.
        _metadataRead = true;
    }
    // The caller gets its own copy and can change it without touching the cached one.
    return util::SharedPtr<imgio::Metadata>(new imgio::Metadata(*_metadata));
}

bool PhotoshopFilterRecord::readHostMetadata()
{
    // Answers false when the procs are unusable or the host has no EXIF block; the size entries
    // further down are then not written.
    _metadataRead = false;
    if (!propertyProcsUsable() || !handleProcsUsable())
        return false;
    FastString xmp;
    {
        // Each suite is asked only when it came: a host without one gives no XMP text.
        ScopedSuite<host::PropertySuite1> property(basicSuite(), host::kPropertySuiteName, 1);
        ScopedSuite<host::HandleSuite1> handles(basicSuite(), host::kHandleSuiteName, 1);
        const host::PropertySuite1* ps = property.get();
        const host::HandleSuite1* hs = handles.get();
        host::Handle h = nullptr;
        std::intptr_t simple = 0;
        if (ps && ps->get && hs && hs->getSize && hs->setLock && hs->dispose &&
            ps->get(host::hostSignature, host::fourCC("xmpd"), 1, &simple, &h) == 0 && h) {
            const std::int32_t n = hs->getSize(h);
            if (n > 0) {
                // The extra zero byte ends the text, since the host's block need not be terminated
                // itself.
                std::vector<char> buffer(std::size_t(n) + 1, 0);
                char* address = nullptr;
                std::uint8_t oldLock = 0;
                hs->setLock(h, 1, &address, &oldLock);
                if (address)
                    std::memcpy(buffer.data(), address, std::size_t(n));
                // Puts back the lock state found before, and only after the bytes were copied out.
                hs->setLock(h, oldLock, &address, &oldLock);
                xmp = FastString(buffer.data());
            }
            // Disposed here even when the block was empty, as a handle returned by the property
            // call is left to the caller.
            hs->dispose(h);
        }
    }
    host::Handle exif = nullptr;
    std::intptr_t simple = 0;
    // The XMP text is only used together with the EXIF block, so a failure here leaves both
    // unread.
    if (_record->propertyProcs->get(host::hostSignature, host::fourCC("EXIF"), 0, &simple, &exif) != 0 ||
        !exif)
        return false;
    const host::HandleProcs* hp = _record->handleProcs;
    const std::int32_t n = hp->getSize(exif);
    const char* bytes = hp->lock(exif, 1);
    if (bytes && n > 0) {
        binary_parse::ByteArrayCursor cursor(bytes, std::uint64_t(n));
        imgio::readMetadataFromByteArray(*_metadata, cursor, xmp);
    }
    hp->unlock(exif);
    hp->dispose(exif);

    // Written after the parse, so the document's present size replaces what the EXIF or XMP data
    // said.
    const Vec2i size = imageSize();
    _metadata->set(FastString("tiff:ImageWidth"), FastString::fromInt(size.x));
    _metadata->set(FastString("tiff:ImageLength"), FastString::fromInt(size.y));
    _metadata->set(FastString("exif:PixelXDimension"), FastString::fromInt(size.x));
    _metadata->set(FastString("exif:PixelYDimension"), FastString::fromInt(size.y));
    _metadata->set(FastString("tiff:SamplesPerPixel"),
                   FastString::fromInt(hasTransparency() || hasSelectionMask() ? 4 : 3));
    // Derived from the image mode: mode 11 has 2 bytes for a channel, which gives 16.
    _metadata->set(FastString("tiff:BitsPerSample"), FastString::fromInt(bytesPerChannel() * 8));
    return true;
}

util::SharedPtr<icc::ColorProfile> PhotoshopFilterRecord::colorProfile()
{
    // Stays empty if the host thread cannot run the call or any check inside it fails.
    util::SharedPtr<icc::ColorProfile> profile;
    onHostThread([&] {
        if (_record->canUseICCProfiles == 0 || !_record->iCCprofileData || _record->iCCprofileSize <= 0)
            return;
        const host::HandleProcs* hp = _record->handleProcs;
        if (!hp || !hp->lock || !hp->unlock)
            return;
        host::Handle h = static_cast<host::Handle>(_record->iCCprofileData);
        // Never read past what the host says the block holds.
        const std::int32_t held = hp->getSize ? hp->getSize(h) : _record->iCCprofileSize;
        // If the record claims 3000 bytes and the block holds 2000, the profile is refused rather
        // than read short.
        if (held < _record->iCCprofileSize) {
            ORU_LOG(debug::LogError, "Photoshop: colour profile of %* bytes in a block of %*") %
                _record->iCCprofileSize % held;
            return;
        }
        // The address is good only while the block is locked, so the profile is made before the
        // unlock. The handle is not disposed, because it still belongs to the host's record.
        const char* bytes = hp->lock(h, 0);
        if (bytes)
            profile = util::constPointerCast<icc::ColorProfile>(
                icc::ColorProfile::fromMemory(bytes, std::size_t(_record->iCCprofileSize)));
        hp->unlock(h);
    });
    return profile;
}

FastString PhotoshopFilterRecord::documentName() const
{
    if (!propertyProcsUsable() || !handleProcsUsable())
        return FastString();
    host::Handle h = nullptr;
    std::intptr_t simple = 0;
    if (_record->propertyProcs->get(host::hostSignature, host::fourCC("unnm"), 0, &simple, &h) != 0 || !h)
        return FastString();
    const host::HandleProcs* hp = _record->handleProcs;
    // A negative size counts as an empty name.
    const std::int32_t n = std::max<std::int32_t>(hp->getSize(h), 0);
    // Whole UTF-16 units plus one zero to end the text: a size of 9 gives 5 units, of which 4 are
    // filled from 8 bytes.
    std::vector<char16_t> buffer(std::size_t(n) / 2 + 1, 0);
    const char* bytes = hp->lock(h, 1);
    if (bytes)
        std::memcpy(buffer.data(), bytes, std::size_t(n) / 2 * 2);
    hp->unlock(h);
    // The text is already in the buffer, so the handle can go before the conversion.
    hp->dispose(h);
    return text::utf16ToUtf8(text::FastString16(buffer.data()));
}

// Tries the host's direct property first, where its version has it, and falls back to the slower
// question through the action suites. An unknown version also takes the fallback.
bool PhotoshopFilterRecord::isSmartObject() const
{
    host::BasicSuite* basic = basicSuite();
    if (!basic)
        return false;
    bool versionKnown = false;
    {
        ScopedSuite<host::PropertySuite1> property(basic, host::kPropertySuiteName, 1);
        if (property.acquired() && property.get() && property.get()->get) {
            if (s_version.major >= 0) {
                versionKnown = true;
            } else {
                std::intptr_t v = 0;
                host::Handle none = nullptr;
                if (property.get()->get(host::hostSignature, host::fourCC("vers"), 0, &v, &none) == 0) {
                    // The version is packed into one number, with major in the upper 16 bits and a
                    // byte each for minor and fix: 0x000D0102 is 13.1.2.
                    s_version.major = std::int32_t((v >> 16) & 0xFFFF);
                    s_version.minor = std::int32_t((v >> 8) & 0xFF);
                    s_version.fix = std::int32_t(v & 0xFF);
                    versionKnown = true;
                }
            }
        }
    }
    if (versionKnown && s_version.major >= 13) {
        ScopedSuite<host::PropertySuite1> property(basic, host::kPropertySuiteName, 1);
        if (property.acquired()) {
            if (!property.get() || !property.get()->get)
                return false;
            std::intptr_t v = 0;
            host::Handle none = nullptr;
            // A successful answer is final, even when it is 0; only an error code leads on to the
            // action query.
            if (property.get()->get(host::hostSignature, host::fourCC("liss"), 0, &v, &none) == 0)
                return v != 0;
        }
    }
    return actionQuerySmartObject(basic);
}

FastString PhotoshopFilterRecord::hostName() const
{
    std::string name = "Photoshop";
    const host::PropertyProcs* p = _record->propertyProcs;
    std::intptr_t v = 0;
    host::Handle none = nullptr;
    // If the version cannot be read, the name stays plain "Photoshop", possibly with the words
    // added below.
    if (p && p->get && p->get(host::hostSignature, host::fourCC("vers"), 0, &v, &none) == 0) {
        // Appended piece by piece: GCC 12 misreads literal + temporary concatenations at -O2.
        name += ' ';
        name += std::to_string((v >> 16) & 0xFFFF);
        name += '.';
        name += std::to_string((v >> 8) & 0xFF);
        name += '.';
        name += std::to_string(v & 0xFF);
    }
    // The features are tested independently, so more than one word can follow: version 13.1.2 with
    // the extended feature gives "Photoshop 13.1.2 Extended".
    ScopedSuite<host::FeatureSuite1> feature(basicSuite(), host::kFeatureSuiteName, 1);
    if (feature.get() && feature.get()->hasFeature) {
        if (feature.get()->hasFeature("photoshop/standard"))
            name += " Standard";
        if (feature.get()->hasFeature("photoshop/extended"))
            name += " Extended";
        if (feature.get()->hasFeature("photoshop/trial"))
            name += " Trial";
    }
    return FastString(name);
}

// Lets the host do the scaling by asking for a whole-number input rate, then packs the rows into
// an 8-bit, three-channel image. An empty pointer means bad sizes, a failed advance or a buffer
// layout other than the one expected.
util::SharedPtr<imaging::ImageData<std::uint8_t, 3>>
PhotoshopFilterRecord::readReducedImage(const Vec2i& maxSize)
{
    using Data = imaging::ImageData<std::uint8_t, 3>;
    const Vec2i size = imageSize();
    if (maxSize.x <= 0 || maxSize.y <= 0 || size.x <= 0 || size.y <= 0)
        return util::SharedPtr<Data>();
    // An image smaller than maxSize is read at full size.
    const int f = std::max({size.x / maxSize.x, size.y / maxSize.y, 1});
    // An image of 4000 x 3000 with a maxSize of 1000 x 1000 gives a factor of 4 and a result of
    // 1000 x 750.
    const Vec2i reduced(size.x / f, size.y / f);
    // A very flat image can lose a side: 5000 x 2 with a maxSize of 100 x 100 has a factor of 50,
    // and the height becomes 0.
    if (reduced.x <= 0 || reduced.y <= 0)
        return util::SharedPtr<Data>();
    setInputRate(double(f));
    setInPlanes(0, 2);
    // The rect is given in reduced coordinates, matching the input rate, not in those of the full
    // image.
    setInRect(Recti(Vec2i(0, 0), reduced));
    const int rc = advanceState();
    // Restored before any of the returns below, so later reads through this record are at full
    // size again. The planes and the in rect stay as set here.
    setInputRate(1.0);
    void* data = nullptr;
    std::int64_t inColBytes = 0, row = 0, inPlaneBytes = 0;
    inputBuffer(&data, &inColBytes, &row, &inPlaneBytes);
    const int bytes = bytesPerChannel();
    // A row step shorter than one row of pixels would make the copies below overlap or run past
    // the data.
    if (rc != 0 || !data || row < std::int64_t(reduced.x) * inColBytes)
        return util::SharedPtr<Data>();
    util::SharedPtr<Data> image = Data::create(reduced.x, reduced.y);
    const auto* src = static_cast<const std::uint8_t*>(data);
    if (bytes == 1) {
        // The rows are copied as they are, so the three channels must be interleaved without gaps.
        if (!ORU_VERIFY((inColBytes == 3) && (inPlaneBytes == 1)))
            return util::SharedPtr<Data>();
        // Goes row by row because the host's rows may be longer than the pixels in them.
        for (int y = 0; y < reduced.y; ++y)
            std::memcpy(image->line(y), src + y * row, std::size_t(reduced.x) * 3);
    } else if (bytes == 2) {
        if (!ORU_VERIFY((inColBytes == 6) && (inPlaneBytes == 2)))
            return util::SharedPtr<Data>();
        for (int y = 0; y < reduced.y; ++y) {
            std::uint8_t* d = image->line(y);
            for (int i = 0; i < reduced.x * 3; ++i) {
                std::uint16_t s;
                // Copied out bytewise, so the source needs no 2-byte alignment.
                std::memcpy(&s, src + y * row + i * 2, 2);
                // Photoshop's 16-bit samples run from 0 to 32768, not 65535: 32768 becomes 255,
                // and 16384 becomes 127.5, cut to 127.
                d[i] = std::uint8_t(float(s) * 255.0f / 32768.0f);
            }
        }
    }
    return image;
}

// The signature alone is not enough: descriptors and alternate layouts must be there too, because
// other hosts also load such plug-ins.
bool PhotoshopFilterRecord::isPhotoshopHost() const
{
    return _record->descriptorParameters && _record->hostSig == host::hostSignature &&
           _record->supportsAlternateLayouts != 0;
}

std::int16_t PhotoshopFilterRecord::setWatchSuspension() const
{
    const host::PropertyProcs* p = _record->propertyProcs;
    if (!p || !p->set)
        return host::kBadParameter;
    return p->set(host::hostSignature, host::fourCC("wtch"), 0, 1, nullptr);
}

// Answers 0 both for a failure and for a property whose value is 0, so a caller cannot tell the
// two apart.
std::intptr_t PhotoshopFilterRecord::simpleProperty(std::uint32_t key, std::int32_t index) const
{
    const host::PropertyProcs* p = _record->propertyProcs;
    if (!p || !p->get)
        return 0;
    std::intptr_t v = 0;
    host::Handle none = nullptr;
    return p->get(host::hostSignature, key, index, &v, &none) == 0 ? v : 0;
}

void PhotoshopFilterRecord::setWindowQuery(WindowQuery* query)
{
    s_windowQuery = query;
}

std::intptr_t PhotoshopFilterRecord::parentWindow()
{
    if (_parentWindow)
        return _parentWindow;
    // A missing window is not cached, so a later call asks again.
    if (!_record->platformData || !_record->platformData->hwnd)
        return 0;
    std::intptr_t window = _record->platformData->hwnd;
    // The companion panel puts itself between the host and us; its owner is the host window.
    if (s_windowQuery && s_windowQuery->title(window) == "Lacemark") {
        const std::intptr_t parent = s_windowQuery->parent(window);
        // If no parent is found, the window from the host's record is kept.
        if (parent)
            window = parent;
    }
    _parentWindow = window;
    return _parentWindow;
}

// The caller owns the new reader. Null means the host passed no descriptor parameters or no handle
// procs, so the result has to be tested first.
PhotoshopDescriptorReader* PhotoshopFilterRecord::createDescriptorReader() const
{
    if (!_record->descriptorParameters || !_record->handleProcs)
        return nullptr;
    return new PhotoshopDescriptorReader(_record->descriptorParameters, _record->handleProcs);
}

// Same ownership and null rule as for the reader.
PhotoshopDescriptorWriter* PhotoshopFilterRecord::createDescriptorWriter() const
{
    if (!_record->descriptorParameters || !_record->handleProcs)
        return nullptr;
    return new PhotoshopDescriptorWriter(_record->descriptorParameters, _record->handleProcs);
}

void PhotoshopFilterRecord::disposeDescriptor() const
{
    host::PIDescriptorParameters* params = _record->descriptorParameters;
    const host::HandleProcs* hp = _record->handleProcs;
    if (params && hp && hp->dispose && params->descriptor)
        hp->dispose(params->descriptor);
}

bool PhotoshopFilterRecord::shouldShowDialog() const
{
    const host::PIDescriptorParameters* params = _record->descriptorParameters;
    // Without descriptor parameters there is nothing to play back, so the dialog is shown.
    return !params || params->playInfo == host::kPlayShowDialog;
}

} // namespace oru::photoshop
