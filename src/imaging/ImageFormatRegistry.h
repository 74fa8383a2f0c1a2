#pragma once
// Process-wide registries of storage kinds: the handler of each kind, the native-object accessors
// (a GPU texture, a GDI+ bitmap) and which kind can rebuild which.

#include <functional>

#include "imaging/ImageStorage.h"
#include "text/FastString.h"

namespace oru::imaging {

struct ImageFormatInfo {
    text::FastString name;
    ImageStorageHandler* handler; // owned by the registry
};

struct NativeFormatInfo {
    text::FastString storageTypeName;
    text::FastString nativeTypeName;
    // Called with the storage and the caller's native object (or native data).
    std::function<void(const ImageStorage::Ptr&, void*)> func;
};

// Lookups answer the first entry of a name, in registration order, or null. Registration takes
// ownership of the handler; a repeated name is reported and appended all the same.
const ImageFormatInfo* getImageFormatInfo(const text::FastString& name);
bool isImageFormatRegistered(const text::FastString& name);
void registerImageFormat(ImageStorageHandler* handler, const text::FastString& formatstoragetype);

const NativeFormatInfo* getNativeGetterInfo(const text::FastString& nativetypename);
const NativeFormatInfo* getNativeSetterInfo(const text::FastString& nativetypename);
const NativeFormatInfo* getNativeTargetGetterInfo(const text::FastString& nativetypename);
void registerNativeGetter(const text::FastString& nativetypename, const text::FastString& formattypename,
                          const std::function<void(const ImageStorage::Ptr&, void*)>& func);
void registerNativeSetter(const text::FastString& nativetypename, const text::FastString& formattypename,
                          const std::function<void(const ImageStorage::Ptr&, void*)>& func);
void registerNativeTargetGetter(const text::FastString& nativetypename, const text::FastString& formattypename,
                                const std::function<void(const ImageStorage::Ptr&, void*)>& func);

// Deletes every entry and handler; the next use builds a fresh registry with the raw kind only.
void releaseImageFormatRegistry();

// Restore sources: pairs of static type-name texts. The raw kind restores every kind without
// being listed. No lock: changed only during start-up, before the freeze.
bool registerRestoreSource(const char* sourceTypeName, const char* restoredTypeName);
bool unregisterRestoreSource(const char* sourceTypeName, const char* restoredTypeName);
bool canRestoreFrom(const char* sourceTypeName, const char* restoredTypeName);
void freezeRestoreSources();
void unfreezeRestoreSources();

} // namespace oru::imaging
