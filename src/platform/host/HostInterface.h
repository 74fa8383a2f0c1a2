#pragma once
// The image editor's filter interface as the plug-in sees it: the filter record, its big-document
// block, the handle, property and descriptor procedures, the basic suite and the suites the plug-in
// asks for. Written from what the plug-in uses; the layout is ours, and host and plug-in are built
// from this one header. Host procedures take no context argument: a host serves one filter call at
// a time and keeps its own state.

#include <cstddef>
#include <cstdint>

namespace oru::platform::host {

// Host result codes.
inline constexpr std::int16_t kNoError = 0;
inline constexpr std::int16_t kUserCancelled = -128;
inline constexpr std::int16_t kBadParameter = -50;
inline constexpr std::int16_t kOutOfMemory = -108;

// Four-character codes: the four ASCII letters read as a big-endian 32-bit integer.
constexpr std::uint32_t fourCC(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

inline constexpr std::uint32_t typeInteger = fourCC("long");
inline constexpr std::uint32_t typeFloat = fourCC("doub");
inline constexpr std::uint32_t typeText = fourCC("TEXT");
inline constexpr std::uint32_t hostSignature = fourCC("8BIM");

// A host memory block; only the host knows what is behind it.
struct HostBlock;
using Handle = HostBlock*;

struct Point16
{
    std::int16_t v, h;
};
struct Rect16
{
    std::int16_t top, left, bottom, right;
};
struct Point32
{
    std::int32_t v, h;
};
struct Rect32
{
    std::int32_t top, left, bottom, right;
};

struct HandleProcs
{
    std::int16_t version; // 1
    std::int16_t count;   // 8
    Handle (*newHandle)(std::int32_t size);
    void (*dispose)(Handle h);
    std::int32_t (*getSize)(Handle h);
    std::int16_t (*setSize)(Handle h, std::int32_t size);
    char* (*lock)(Handle h, std::uint8_t moveHigh);
    void (*unlock)(Handle h);
    void (*reserved1)();
    void (*reserved2)();
};

struct PropertyProcs
{
    std::int16_t version; // 1
    std::int16_t count;   // 2
    std::int16_t (*get)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                        std::intptr_t* simpleValue, Handle* complexValue);
    std::int16_t (*set)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                        std::intptr_t simpleValue, Handle complexValue);
};

using ReadToken = struct HostReadToken*;
using WriteToken = struct HostWriteToken*;

struct ReadDescriptorProcs
{
    std::int16_t version;
    std::int16_t count;
    ReadToken (*open)(Handle descriptor, const std::uint32_t* keyList);
    std::int16_t (*close)(ReadToken token);
    // True while keys remain.
    std::uint8_t (*getKey)(ReadToken token, std::uint32_t* key, std::uint32_t* type, std::int32_t* flags);
    std::int16_t (*getInteger)(ReadToken token, std::int32_t* value);
    std::int16_t (*getFloat)(ReadToken token, double* value);
    std::int16_t (*getText)(ReadToken token, Handle* text);
};

struct WriteDescriptorProcs
{
    std::int16_t version;
    std::int16_t count;
    WriteToken (*open)();
    std::int16_t (*close)(WriteToken token, Handle* descriptor);
    std::int16_t (*putInteger)(WriteToken token, std::uint32_t key, std::int32_t value);
    std::int16_t (*putFloat)(WriteToken token, std::uint32_t key, const double* value);
    std::int16_t (*putText)(WriteToken token, std::uint32_t key, Handle text);
};

// playInfo: 1 asks for the dialog.
inline constexpr std::int16_t kPlayShowDialog = 1;

struct PIDescriptorParameters
{
    std::int16_t playInfo;
    Handle descriptor; // the host's descriptor; the plug-in replaces it when it writes
    WriteDescriptorProcs* writeDescriptorProcs;
    ReadDescriptorProcs* readDescriptorProcs;
};

// Suites by name and version; 0 is success.
struct BasicSuite
{
    std::int32_t (*acquireSuite)(const char* name, std::int32_t version, const void** suite);
    std::int32_t (*releaseSuite)(const char* name, std::int32_t version);
};

using ZString = struct HostZString*;

inline constexpr const char* kProgressSuiteName = "Photoshop Progress Suite for Plug-ins";
inline constexpr const char* kZStringSuiteName = "AS ZString Suite";
inline constexpr const char* kPropertySuiteName = "Photoshop Property Suite for Plug-ins";
inline constexpr const char* kHandleSuiteName = "Photoshop Handle Suite for Plug-ins";
inline constexpr const char* kFeatureSuiteName = "Photoshop Feature Suite for Plug-ins";
inline constexpr const char* kUIHooksSuiteName = "Photoshop UIHooks Suite for Plug-ins";

struct ProgressSuite1
{
    void (*entry1)();
    void (*entry2)();
    void (*entry3)();
    std::int32_t (*setText)(ZString text);
};

struct ZStringSuite1
{
    std::int32_t (*make)(const char* text, std::size_t byteLength, ZString* out);
    std::int32_t (*release)(ZString text);
};

struct PropertySuite1
{
    std::int16_t (*get)(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                        std::intptr_t* simpleValue, Handle* complexValue);
};

struct HandleSuite1
{
    std::int32_t (*getSize)(Handle h);
    std::int16_t (*setLock)(Handle h, std::uint8_t lock, char** address, std::uint8_t* oldLock);
    void (*dispose)(Handle h);
};

struct UIHooksSuite1
{
    // The host's main window (a native window id); 0 for none.
    std::intptr_t (*mainApplicationWindow)();
};

struct FeatureSuite1
{
    std::int32_t (*hasFeature)(const char* feature); // non-zero when present
};

// The host's action suites, named by identifier strings.
inline constexpr const char* kActionDescriptorSuiteName = "df135115-c769-11d0-8079-00c04fd7ec47";
inline constexpr const char* kActionReferenceSuiteName = "df135117-c769-11d0-8079-00c04fd7ec47";
inline constexpr const char* kBasicActionControlSuiteName = "3eb7c480-8797-11d1-8da7-00c04fd5f7ee";

using ActionDescriptor = struct HostActionDescriptor*;
using ActionReference = struct HostActionReference*;

struct ActionDescriptorSuite2
{
    std::int32_t (*hasKey)(ActionDescriptor descriptor, std::uint32_t key, std::uint8_t* has);
    std::int32_t (*free)(ActionDescriptor descriptor);
};

struct ActionReferenceSuite2
{
    std::int32_t (*make)(ActionReference* reference);
    std::int32_t (*putProperty)(ActionReference reference, std::uint32_t desiredClass, std::uint32_t key);
    std::int32_t (*putEnumerated)(ActionReference reference, std::uint32_t desiredClass, std::uint32_t type,
                                  std::uint32_t value);
    std::int32_t (*free)(ActionReference reference);
};

struct BasicActionControlSuite1
{
    // The host's descriptor for what the reference names; the caller frees it.
    std::int32_t (*get)(ActionDescriptor* result, ActionReference reference);
    std::int32_t (*stringIDToTypeID)(const char* stringID, std::uint32_t* typeID);
};

struct PlatformData;

// The About call's record; the message block is the other way a host hands over its basic suite.
struct AboutRecord
{
    PlatformData* platformData;
    BasicSuite* sSPBasic;
    void* plugInRef;
};

struct PluginMessageBlock
{
    std::uint32_t checkCode; // 'SPCk'
    void* plugInRef;
    void* reserved;
    BasicSuite* basic;
};

// The first member is the host's window (a native window id).
struct PlatformData
{
    std::intptr_t hwnd;
};

struct BigDocumentStruct
{
    std::int32_t PluginUsing32BitCoordinates;
    Point32 imageSize32;
    Rect32 filterRect32;
    Rect32 inRect32;
    Rect32 outRect32;
    Rect32 maskRect32;
    Point32 floatCoord32;
    Point32 wholeSize32;
};

struct FilterRecord
{
    std::uint8_t (*abortProc)();
    void (*progressProc)(std::int32_t done, std::int32_t total);

    Point16 imageSize;
    Rect16 filterRect;
    Point16 floatCoord;
    Point16 wholeSize;

    Rect16 inRect;
    std::int16_t inLoPlane;
    std::int16_t inHiPlane;
    Rect16 outRect;
    std::int16_t outLoPlane;
    std::int16_t outHiPlane;
    Rect16 maskRect;

    void* inData;
    std::int32_t inRowBytes;
    std::int32_t inColumnBytes;
    std::int32_t inPlaneBytes;
    void* outData;
    std::int32_t outRowBytes;
    std::int32_t outColumnBytes;
    std::int32_t outPlaneBytes;
    void* maskData;
    std::int32_t maskRowBytes;

    std::int32_t maxSpace;
    std::int32_t bufferSpace;
    std::uint8_t haveMask;
    std::int16_t inTransparencyMask;
    std::int16_t imageMode;
    std::uint32_t hostSig;
    PlatformData* platformData;

    HandleProcs* handleProcs;
    std::uint8_t supportsAlternateLayouts;
    std::int16_t wantLayout;
    std::int16_t (*advanceState)();
    std::int32_t inputRate; // 16.16
    std::int32_t maskRate;  // 16.16

    PropertyProcs* propertyProcs;
    PIDescriptorParameters* descriptorParameters;
    BasicSuite* sSPBasic;

    void* iCCprofileData; // a Handle
    std::int32_t iCCprofileSize;
    std::int32_t canUseICCProfiles;

    BigDocumentStruct* bigDocumentData;

    // Where a plug-in that fails leaves its cause for the host to show: one line of UTF-8, cut to
    // errorTextSize bytes with its terminator. A host without it leaves both zero.
    char* errorText;
    std::int32_t errorTextSize;
};

// What a plug-in may export beside filterMain, for the host's signal handler: it removes the partial
// files of the saves the plug-in has in flight (its settings, presets, user id) and the empty crash
// folder of its run, which a host ended by a signal would otherwise leave behind, as the plug-in's
// copies of that code are its own. Async-signal-safe; any thread, at any time, also between filter calls.
inline constexpr const char* kRemoveSavesInFlightEntry = "removeSavesInFlight";
using RemoveSavesInFlightEntry = void (*)();

// Host image modes that this program meets.
inline constexpr std::int16_t kModeRGB8 = 3;
inline constexpr std::int16_t kModeRGB16 = 11;
inline constexpr std::int16_t kModeRGB32 = 16;

} // namespace oru::platform::host
