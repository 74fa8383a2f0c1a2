#pragma once
// The one object through which the plug-in reads and writes the host's filter record. It hides the
// host's 16- or 32-bit coordinate fields and its rectangle layout, and runs host procedures on the
// host thread whichever thread asks. Host suites and properties and the action descriptor are
// reached through it as well.

#include <cstdint>
#include <string>
#include <functional>
#include <memory>

#include "math/Rect.h"
#include "math/Vec.h"
#include "platform/host/HostInterface.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

namespace oru::icc {
class ColorProfile;
}
namespace oru::imgio {
class Metadata;
}
namespace oru::imaging {
template <class T, int C> class ImageData;
}

namespace oru::photoshop {

class PhotoshopDescriptorReader;
class PhotoshopDescriptorWriter;

namespace host = platform::host;

// The About call's access to the host: its basic suite, plug-in reference and window.
class PhotoshopAboutRecord
{
public:
    explicit PhotoshopAboutRecord(host::AboutRecord* about) : _about(about) {}
    explicit PhotoshopAboutRecord(host::PluginMessageBlock** message) : _message(message) {}

    host::BasicSuite* basicSuite() const;
    void* pluginRef() const;
    host::PlatformData* platformData() const { return _about ? _about->platformData : nullptr; }

private:
    const host::PluginMessageBlock* messageBlock() const;

    host::AboutRecord* _about = nullptr;
    host::PluginMessageBlock** _message = nullptr;
};

class PhotoshopFilterRecord
{
public:
    using Ptr = util::SharedPtr<PhotoshopFilterRecord>;
    // Answers a native window's title and parent (0 when it has none); the GUI layer installs it.
    struct WindowQuery
    {
        virtual ~WindowQuery() = default;
        virtual text::FastString title(std::intptr_t window) = 0;
        virtual std::intptr_t parent(std::intptr_t window) = 0;
    };

    explicit PhotoshopFilterRecord(host::FilterRecord* record);
    PhotoshopFilterRecord(const PhotoshopFilterRecord&) = delete;
    PhotoshopFilterRecord& operator=(const PhotoshopFilterRecord&) = delete;
    ~PhotoshopFilterRecord();

    host::FilterRecord* record() const { return _record; }
    host::BasicSuite* basicSuite() const;

    void setUsing32BitCoordinates(bool flag);
    // Leaves the cause of a failure for the host to show (one line; the first cause of a run is
    // kept). Nothing when the host offers no place for it.
    void setFailureText(const std::string& text) { setFailureText(_record, text); }
    static void setFailureText(host::FilterRecord* record, const std::string& text);
    math::Vec2i imageSize() const;
    math::Vec2i wholeSize() const;
    math::Vec2i floatCoord() const;
    math::Recti filterRect() const;
    math::Recti inRect() const;
    math::Recti outRect() const;
    math::Recti maskRect() const;
    void setInRect(const math::Recti& r);
    void setOutRect(const math::Recti& r);
    void setMaskRect(const math::Recti& r);
    void setInPlanes(std::int16_t first, std::int16_t last);
    void setOutPlanes(std::int16_t first, std::int16_t last);
    void inputBuffer(void** data, std::int64_t* columnStep, std::int64_t* rowStep,
                     std::int64_t* planeStep) const;
    void outputBuffer(void** data, std::int64_t* columnStep, std::int64_t* rowStep,
                      std::int64_t* planeStep) const;
    void maskBuffer(void** data, std::int64_t* rowStep) const;

    int bytesPerChannel() const;
    int channelCount() const;
    int imageMode() const;
    bool hasTransparency() const;
    bool hasSelectionMask() const;
    void setInputRate(double rate);
    void setMaskRate(double rate);
    std::int16_t setWantLayout(std::int16_t layout);

    // 0 on success; a host that has no procedure answers -50; a call that the host thread
    // refused because the session is ending answers -128, and the buffers are not there.
    int advanceState();
    void setProgress(std::int32_t done, std::int32_t total);
    void setProgressText(const text::FastString& text);
    bool testAbort() const;
    std::int64_t maxSpace() const;
    std::int64_t bufferSpace() const;
    void setBufferSpace(std::int32_t space);
    void clearRects();

    host::Handle newHandle(std::int32_t size) const;
    char* lockHandle(host::Handle h) const;
    void unlockHandle(host::Handle h) const;

    // Suites and properties.
    util::SharedPtr<imgio::Metadata> metadata();
    util::SharedPtr<icc::ColorProfile> colorProfile();
    text::FastString documentName() const;
    bool isSmartObject() const;
    // "Photoshop", the host's version and its edition words.
    text::FastString hostName() const;
    bool isPhotoshopHost() const;
    std::int16_t setWatchSuspension() const;
    std::intptr_t simpleProperty(std::uint32_t key, std::int32_t index) const;
    // The host window, or its parent when the host window is the companion panel; 0 for none.
    std::intptr_t parentWindow();
    static void setWindowQuery(WindowQuery* query);

    // Descriptors; the caller deletes what it gets. Null without descriptor parameters or handle
    // procedures.
    PhotoshopDescriptorReader* createDescriptorReader() const;
    PhotoshopDescriptorWriter* createDescriptorWriter() const;
    void disposeDescriptor() const;
    bool shouldShowDialog() const;

    // An 8-bit RGB copy of the whole image, reduced by a whole factor to fit maxSize; empty when
    // the host refuses it or maxSize is empty.
    util::SharedPtr<imaging::ImageData<std::uint8_t, 3>> readReducedImage(const math::Vec2i& maxSize);

    // Runs fn on the host thread and waits for it; false when the host thread refused the call
    // (its session is ending) and fn did not run.
    static bool onHostThread(const std::function<void()>& fn);

private:
    // 0: 16-bit fields, 1: 32-bit fields, as the coordinate-mode rule decides for in/out/mask.
    bool use32BitRects() const;
    bool readHostMetadata();
    bool handleProcsUsable() const;
    bool propertyProcsUsable() const;

    host::FilterRecord* _record;
    std::unique_ptr<imgio::Metadata> _metadata;
    bool _metadataRead = false;
    text::FastString _progressText;
    const host::ProgressSuite1* _progressSuite = nullptr;
    const host::ZStringSuite1* _zstringSuite = nullptr;
    std::intptr_t _parentWindow = 0;
    std::int32_t _lastProgress = 0;
    std::int32_t _lastTotal = 0;
};

} // namespace oru::photoshop
