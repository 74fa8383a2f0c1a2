/*
 * Serves a filter with the callbacks, suites and buffers its record points to, over one document
 * held in memory as interleaved pixels. The callbacks are static functions without a context
 * argument, so they reach the document through s_current, which allows one host at a time. Pixels
 * travel through advance: it writes back the previous output, then fills new buffers for the
 * rectangles the filter has put in the record. Handles, tokens and action objects are heap
 * addresses kept in registries, and callbacks look an address up there before using it.
 * runServingHostCalls runs a job on another thread while the calling thread answers its
 * main-thread calls.
 */
#include "HostCore.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "eos/MainThreadCaller.h"
#include "thread/ClientThreadPool.h"
#include "thread/LimitAdvice.h"
#include "thread/Task.h"
#include "thread/ThreadPool.h"

namespace oru::hostapp {

using math::Recti;
using math::Vec2i;

namespace {

// The host the callbacks serve. The constructor sets it once its arguments are accepted and the
// destructor clears it; in between, a second HostCore cannot be constructed.
HostCore* s_current = nullptr;

// What a ZString points to. These strings are in no registry: whoever receives one from makeString
// has to give it back through releaseString.
struct HostString
{
    std::string text;
};

} // namespace

// A parsed copy of a descriptor with a read position. Since it is a copy, the handle it came from
// can be changed or disposed of while the token is open.
struct HostCore::ReadTokenData
{
    std::vector<DescriptorEntry> entries;
    std::size_t next = 0; // the entry after the current one
};

// Collects entries until closeWrite turns them into a handle.
struct HostCore::WriteTokenData
{
    std::vector<DescriptorEntry> entries;
};

// The procedures the filter calls; each finds the host in charge and refuses when there is none.
struct HostProcs
{
    static HostCore* h() { return s_current; }

    static std::uint8_t abort() { return h() ? h()->_abort : 0; }
    static void progress(std::int32_t done, std::int32_t total)
    {
        if (!h())
            return;
        // Each call is counted, also one with a total of 0. The callback below runs just for a
        // positive total and gets a fraction held within 0 and 1, so 120 of 100 arrives as 1.0.
        ++h()->_progressCalls;
        if (h()->_onProgress && total > 0)
            h()->_onProgress(std::clamp(double(done) / double(total), 0.0, 1.0));
    }
    static std::int16_t advance() { return h() ? h()->advance() : host::kBadParameter; }

    static host::Handle newHandle(std::int32_t size) { return h() ? h()->allocate(size) : nullptr; }
    static void dispose(host::Handle x)
    {
        if (h())
            h()->dispose(x);
    }
    static std::int32_t getSize(host::Handle x)
    {
        // An unknown or disposed handle has size 0, the same answer as an empty block.
        HostCore::Block* b = h() ? h()->block(x) : nullptr;
        return b ? std::int32_t(b->bytes.size()) : 0;
    }
    static std::int16_t setSize(host::Handle x, std::int32_t size)
    {
        HostCore::Block* b = h() ? h()->block(x) : nullptr;
        // A locked block keeps its size, because resizing can move the bytes while the filter
        // still holds the address lock gave it.
        if (!b || size < 0 || b->locks > 0)
            return host::kBadParameter;
        b->bytes.resize(std::size_t(size));
        return host::kNoError;
    }
    // Locks are counted, so two calls of lock need two of unlock before setSize works again. The
    // address is good until the block is resized or disposed of.
    static char* lock(host::Handle x, std::uint8_t)
    {
        HostCore::Block* b = h() ? h()->block(x) : nullptr;
        if (!b)
            return nullptr;
        ++b->locks;
        // A block of size 0 still hands out a valid address.
        if (b->bytes.capacity() == 0)
            b->bytes.reserve(1);
        return b->bytes.data();
    }
    static void unlock(host::Handle x)
    {
        HostCore::Block* b = h() ? h()->block(x) : nullptr;
        // An unlock too many is ignored, so the count does not go below 0.
        if (b && b->locks > 0)
            --b->locks;
    }
    static void reserved() {}

    static std::int16_t getProperty(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                                    std::intptr_t* simple, host::Handle* complex)
    {
        HostCore* c = h();
        if (!c || signature != host::hostSignature)
            return host::kBadParameter;
        const auto k = std::make_pair(key, index);
        // Simple values are looked up first, so a key and index present in both maps are answered
        // from _simple. Asking for a value without the pointer that fits its kind is refused.
        if (auto it = c->_simple.find(k); it != c->_simple.end()) {
            if (!simple)
                return host::kBadParameter;
            *simple = it->second;
            return host::kNoError;
        }
        if (auto it = c->_complex.find(k); it != c->_complex.end()) {
            // Each query makes a new block with a copy of the bytes. The filter owns it and
            // disposes of it; blocks left over are deleted with the host.
            if (!complex)
                return host::kBadParameter;
            *complex = c->newHandleFor(it->second);
            return *complex ? host::kNoError : host::kOutOfMemory;
        }
        return host::kBadParameter;
    }
    static std::int16_t setProperty(std::uint32_t signature, std::uint32_t key, std::int32_t index,
                                    std::intptr_t simple, host::Handle)
    {
        HostCore* c = h();
        if (!c || signature != host::hostSignature)
            return host::kBadParameter;
        // Writes go to a map of their own. getProperty does not read it, so a value the filter
        // sets does not change what it gets back.
        c->_setProperties[std::make_pair(key, index)] = simple;
        return host::kNoError;
    }

    // A null descriptor opens as an empty list, whose first getKey returns 0. A descriptor that
    // does not parse gives a null token. The second argument is not used.
    static host::ReadToken openRead(host::Handle descriptor, const std::uint32_t*)
    {
        HostCore* c = h();
        if (!c)
            return nullptr;
        bool ok = true;
        auto* t = new HostCore::ReadTokenData{
            descriptor ? c->parseDescriptor(descriptor, &ok) : std::vector<DescriptorEntry>(), 0};
        if (!ok) {
            delete t;
            return nullptr;
        }
        // Registered so that readToken accepts it and the destructor can delete it if the filter
        // never closes it.
        c->_readTokens.insert(t);
        return reinterpret_cast<host::ReadToken>(t);
    }
    // Only the address is compared with the registry; nothing is read through the token until it
    // is known to be open. A closed or null token gives null.
    static HostCore::ReadTokenData* readToken(host::ReadToken token)
    {
        auto* t = reinterpret_cast<HostCore::ReadTokenData*>(token);
        return h() && h()->_readTokens.count(t) ? t : nullptr;
    }
    static std::int16_t closeRead(host::ReadToken token)
    {
        HostCore::ReadTokenData* t = readToken(token);
        if (!t)
            return host::kBadParameter;
        h()->_readTokens.erase(t);
        delete t;
        return host::kNoError;
    }
    static const DescriptorEntry* currentEntry(host::ReadToken token)
    {
        HostCore::ReadTokenData* t = readToken(token);
        // next is one past the current entry, so it is 0 before the first getKey and there is no
        // entry to read. After the first getKey next is 1 and the value comes from entries[0].
        return t && t->next > 0 && t->next <= t->entries.size() ? &t->entries[t->next - 1] : nullptr;
    }
    static std::uint8_t getKey(host::ReadToken token, std::uint32_t* key, std::uint32_t* type,
                               std::int32_t* flags)
    {
        HostCore::ReadTokenData* t = readToken(token);
        if (!t || t->next >= t->entries.size())
            return 0;
        // Moves on by one entry. At the end of the list next stays where it is, so the value
        // functions keep reading the last entry. Null output pointers are allowed.
        const DescriptorEntry& e = t->entries[t->next++];
        if (key)
            *key = e.key;
        if (type)
            *type = e.type;
        if (flags)
            *flags = 0;
        return 1;
    }
    static std::int16_t getInteger(host::ReadToken token, std::int32_t* value)
    {
        const DescriptorEntry* e = currentEntry(token);
        // Type and payload length are both checked before the value is decoded. The position does
        // not move, so the same value can be read again.
        if (!e || !value || e->type != host::typeInteger || e->payload.size() != 4)
            return host::kBadParameter;
        *value = e->asInteger();
        return host::kNoError;
    }
    static std::int16_t getFloat(host::ReadToken token, double* value)
    {
        const DescriptorEntry* e = currentEntry(token);
        if (!e || !value || e->type != host::typeFloat || e->payload.size() != 8)
            return host::kBadParameter;
        // Copied bytewise, because a byte vector gives no promise of the alignment a double needs.
        std::memcpy(value, e->payload.data(), 8);
        return host::kNoError;
    }
    // The new handle belongs to the filter. It holds exactly the payload bytes, with no
    // terminating zero added, so the length has to come from getSize.
    static std::int16_t getText(host::ReadToken token, host::Handle* text)
    {
        const DescriptorEntry* e = currentEntry(token);
        if (!e || !text || e->type != host::typeText)
            return host::kBadParameter;
        *text = h()->newHandleFor(e->payload);
        return *text ? host::kNoError : host::kOutOfMemory;
    }

    static host::WriteToken openWrite()
    {
        if (!h())
            return nullptr;
        auto* t = new HostCore::WriteTokenData;
        h()->_writeTokens.insert(t);
        return reinterpret_cast<host::WriteToken>(t);
    }
    static HostCore::WriteTokenData* writeToken(host::WriteToken token)
    {
        auto* t = reinterpret_cast<HostCore::WriteTokenData*>(token);
        return h() && h()->_writeTokens.count(t) ? t : nullptr;
    }
    // The token ends here whether or not a handle is asked for; with a null out the collected
    // entries are dropped.
    static std::int16_t closeWrite(host::WriteToken token, host::Handle* out)
    {
        HostCore::WriteTokenData* t = writeToken(token);
        if (!t)
            return host::kBadParameter;
        if (out)
            *out = h()->serialise(t->entries);
        h()->_writeTokens.erase(t);
        delete t;
        return host::kNoError;
    }
    static void put(HostCore::WriteTokenData* t, DescriptorEntry e)
    {
        // A key written twice keeps its last value.
        for (DescriptorEntry& old : t->entries)
            if (old.key == e.key) {
                // The new value takes the place of the old one: writing A, B and then A again
                // gives the order A, B.
                old = std::move(e);
                return;
            }
        t->entries.push_back(std::move(e));
    }
    static std::int16_t putInteger(host::WriteToken token, std::uint32_t key, std::int32_t value)
    {
        HostCore::WriteTokenData* t = writeToken(token);
        if (!t)
            return host::kBadParameter;
        put(t, DescriptorEntry::integer(key, value));
        return host::kNoError;
    }
    static std::int16_t putFloat(host::WriteToken token, std::uint32_t key, const double* value)
    {
        HostCore::WriteTokenData* t = writeToken(token);
        if (!t || !value)
            return host::kBadParameter;
        DescriptorEntry e;
        e.key = key;
        e.type = host::typeFloat;
        e.payload.resize(8);
        std::memcpy(e.payload.data(), value, 8);
        put(t, std::move(e));
        return host::kNoError;
    }
    static std::int16_t putText(host::WriteToken token, std::uint32_t key, host::Handle text)
    {
        HostCore::WriteTokenData* t = writeToken(token);
        HostCore::Block* b = h() ? h()->block(text) : nullptr;
        if (!t || !b)
            return host::kBadParameter;
        // The text is copied out of the handle, so the filter still owns the handle and may
        // dispose of it straight away.
        put(t, DescriptorEntry::text(key, std::string(b->bytes.begin(), b->bytes.end())));
        return host::kNoError;
    }

    // Name and version must both match exactly; there is no fallback to another version. The suite
    // pointer is left untouched on failure.
    static std::int32_t acquireSuite(const char* name, std::int32_t version, const void** suite)
    {
        HostCore* c = h();
        if (!c || !name || !suite)
            return -1;
        auto it = c->_suites.find(std::make_pair(std::string(name), version));
        if (it == c->_suites.end())
            return -1;
        *suite = it->second;
        // Counts acquisitions that have not been released. releaseSuite lowers it for a suite that
        // is still registered, so a balanced filter ends at 0.
        ++c->_acquired;
        return 0;
    }
    static std::int32_t releaseSuite(const char* name, std::int32_t version)
    {
        HostCore* c = h();
        if (!c || !name || !c->_suites.count(std::make_pair(std::string(name), version)))
            return -1;
        --c->_acquired;
        return 0;
    }

    // The length counts, not a terminating zero, so the text may contain zeros. Null text is
    // accepted with length 0. No host is needed for making or releasing a string.
    static std::int32_t makeString(const char* text, std::size_t length, host::ZString* out)
    {
        if (!out || (!text && length))
            return -1;
        *out = reinterpret_cast<host::ZString>(new HostString{std::string(text ? text : "", length)});
        return 0;
    }
    static std::int32_t releaseString(host::ZString s)
    {
        delete reinterpret_cast<HostString*>(s);
        return 0;
    }
    static std::int32_t setProgressText(host::ZString s)
    {
        if (!h() || !s)
            return -1;
        // The text is copied into the list; the string itself still belongs to the filter.
        h()->_progressTexts.push_back(reinterpret_cast<HostString*>(s)->text);
        return 0;
    }

    static std::int32_t handleSuiteGetSize(host::Handle x) { return getSize(x); }
    // Sets or clears the lock in one call, and tells through old whether the block was locked
    // before.
    static std::int16_t handleSuiteSetLock(host::Handle x, std::uint8_t lockIt, char** address,
                                           std::uint8_t* old)
    {
        HostCore::Block* b = h() ? h()->block(x) : nullptr;
        if (!b)
            return host::kBadParameter;
        // Read before the count changes, otherwise it would tell the new state.
        if (old)
            *old = b->locks > 0;
        if (lockIt) {
            char* p = lock(x, 1);
            if (address)
                *address = p;
        } else {
            // Clears the whole count, unlike unlock: after three locks, one call here leaves the
            // block unlocked and open to setSize.
            b->locks = 0;
            if (address)
                *address = nullptr;
        }
        return host::kNoError;
    }
};

namespace {

constexpr std::uint32_t kSmartObjectId = 0x534D4F42; // the host's type id of "smartObject"

// What a filter asks for: a property, and whether the target layer was named. get refuses a
// reference without the layer.
struct ActionReferenceData
{
    std::uint32_t property = 0;
    bool targetLayer = false;
};
// Holds which keys are present, without values, which is enough for hasKey.
struct ActionDescriptorData
{
    std::set<std::uint32_t> keys;
};

} // namespace

// The action calls of the filter. References and descriptors share one registry; make and get hand
// them out, and the filter frees them with freeReference and freeDescriptor.
struct ActionProcs
{
    static HostCore* h() { return HostCore::current(); }
    // Null for an address that is not registered. The registry keeps addresses without their type,
    // so T must be the type the object was created as.
    template <class T> static T* checked(void* p)
    {
        return h() && h()->_actionObjects.count(p) ? static_cast<T*>(p) : nullptr;
    }
    static std::int32_t hasKey(host::ActionDescriptor d, std::uint32_t key, std::uint8_t* has)
    {
        auto* data = checked<ActionDescriptorData>(d);
        if (!data || !has)
            return -1;
        *has = data->keys.count(key) ? 1 : 0;
        return 0;
    }
    static std::int32_t freeDescriptor(host::ActionDescriptor d)
    {
        auto* data = checked<ActionDescriptorData>(d);
        if (!data)
            return -1;
        // Taken out of the registry before it is deleted, so the set holds live objects only.
        h()->_actionObjects.erase(data);
        delete data;
        return 0;
    }
    static std::int32_t make(host::ActionReference* r)
    {
        if (!h() || !r)
            return -1;
        auto* data = new ActionReferenceData;
        h()->_actionObjects.insert(data);
        *r = reinterpret_cast<host::ActionReference>(data);
        return 0;
    }
    static std::int32_t putProperty(host::ActionReference r, std::uint32_t cls, std::uint32_t key)
    {
        auto* data = checked<ActionReferenceData>(r);
        if (!data || cls != host::fourCC("Prpr"))
            return -1;
        data->property = key;
        return 0;
    }
    static std::int32_t putEnumerated(host::ActionReference r, std::uint32_t cls, std::uint32_t type,
                                      std::uint32_t v)
    {
        auto* data = checked<ActionReferenceData>(r);
        if (!data)
            return -1;
        // A later call replaces the earlier answer. Any other combination is accepted with 0 but
        // sets targetLayer to false, and get then refuses the reference.
        data->targetLayer =
            cls == host::fourCC("Lyr ") && type == host::fourCC("Ordn") && v == host::fourCC("Trgt");
        return 0;
    }
    static std::int32_t freeReference(host::ActionReference r)
    {
        auto* data = checked<ActionReferenceData>(r);
        if (!data)
            return -1;
        h()->_actionObjects.erase(data);
        delete data;
        return 0;
    }
    static std::int32_t get(host::ActionDescriptor* result, host::ActionReference r)
    {
        auto* ref = checked<ActionReferenceData>(r);
        if (!ref || !result || !ref->targetLayer)
            return -1;
        auto* d = new ActionDescriptorData;
        // A property that is not there is no error: get succeeds with an empty descriptor, and
        // hasKey then reports 0. The filter has to free the descriptor in both cases.
        if (ref->property == kSmartObjectId && h()->_smartObject)
            d->keys.insert(kSmartObjectId);
        h()->_actionObjects.insert(d);
        *result = reinterpret_cast<host::ActionDescriptor>(d);
        return 0;
    }
    // Knows a single name; for others it returns -1 and leaves type as it was.
    static std::int32_t stringIDToTypeID(const char* id, std::uint32_t* type)
    {
        if (!id || !type || std::strcmp(id, "smartObject") != 0)
            return -1;
        *type = kSmartObjectId;
        return 0;
    }
    static std::int32_t hasFeature(const char* name)
    {
        return h() && name && h()->_features.count(name) ? 1 : 0;
    }
};

namespace {

// The suite tables are constants of the whole program, because the host stores only their
// addresses and the filter keeps using them after acquireSuite.
const host::ActionDescriptorSuite2 kActionDescriptorSuite{&ActionProcs::hasKey, &ActionProcs::freeDescriptor};
const host::ActionReferenceSuite2 kActionReferenceSuite{
    &ActionProcs::make, &ActionProcs::putProperty, &ActionProcs::putEnumerated, &ActionProcs::freeReference};
const host::BasicActionControlSuite1 kBasicActionControlSuite{&ActionProcs::get,
                                                              &ActionProcs::stringIDToTypeID};
const host::FeatureSuite1 kFeatureSuite{&ActionProcs::hasFeature};
const host::ProgressSuite1 kProgressSuite{nullptr, nullptr, nullptr, &HostProcs::setProgressText};
const host::ZStringSuite1 kZStringSuite{&HostProcs::makeString, &HostProcs::releaseString};
const host::PropertySuite1 kPropertySuite{&HostProcs::getProperty};
const host::HandleSuite1 kHandleSuite{&HostProcs::handleSuiteGetSize, &HostProcs::handleSuiteSetLock,
                                      &HostProcs::dispose};
} // namespace

HostCore::HostCore(int width, int height, int bytesPerChannel, bool transparency)
    : HostCore(width, height, bytesPerChannel, transparency, Options())
{
}

HostCore::HostCore(int width, int height, int bytesPerChannel, bool transparency, const Options& options)
    : HostCore(width, height, bytesPerChannel, transparency, options, Unfilled())
{
    // Runs after the delegated constructor has sized the pixels. The document starts at 0 in all
    // planes, including the transparency plane when there is one.
    std::fill(_pixels.begin(), _pixels.end(), std::uint8_t(0));
}

HostCore::HostCore(int width, int height, int bytesPerChannel, bool transparency, const Options& options, Unfilled)
    : _options(options), _width(width), _height(height), _bytes(bytesPerChannel),
      _planes(transparency ? 4 : 3)
{
    // All checks come before s_current is set, so a refused document leaves no host in charge and
    // a serving one undisturbed.
    if (width <= 0 || height <= 0 || (bytesPerChannel != 1 && bytesPerChannel != 2 && bytesPerChannel != 4))
        throw std::invalid_argument("host document: bad size or depth");
    // 30000 fits the signed 16-bit fields of the record, which end at 32767. With bigDocument the
    // limit is dropped and the 32-bit sizes are given as well.
    if (!options.bigDocument && (width > 30000 || height > 30000))
        throw std::invalid_argument("host document: too large without 32-bit coordinates");
    if (s_current)
        throw std::logic_error("host document: another host is serving");
    s_current = this;
    // The calling thread is the host thread.
    eos::MainThreadCaller::instance();
    _pixels.resize(std::size_t(width) * height * _planes * _bytes);
    // A photograph's planes are a hundred megabytes or more: in large pages they are faulted in a
    // fraction of the time (where the system offers them on request).
    constexpr std::uintptr_t kLargePage = std::uintptr_t(2) << 20;
    // Rounds the start up and the end down to whole 2 MiB pages, so no memory outside the buffer
    // is included. A buffer from 0x300000 to 0x900000 is advised from 0x400000 to 0x800000.
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(_pixels.data()) + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(_pixels.data() + _pixels.size()) & ~(kLargePage - 1);
    // A buffer without one whole large page inside is skipped. The result of madvise is ignored,
    // as a refusal costs speed and nothing else.
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    _filterRect = Recti(Vec2i(0, 0), Vec2i(width, height));

    // The record and its tables point into this object from here on, so it must stay at the same
    // address while a filter holds the record.
    _handleProcs = host::HandleProcs{1,
                                     8,
                                     &HostProcs::newHandle,
                                     &HostProcs::dispose,
                                     &HostProcs::getSize,
                                     &HostProcs::setSize,
                                     &HostProcs::lock,
                                     &HostProcs::unlock,
                                     &HostProcs::reserved,
                                     &HostProcs::reserved};
    _propertyProcs = host::PropertyProcs{1, 2, &HostProcs::getProperty, &HostProcs::setProperty};
    _readProcs = host::ReadDescriptorProcs{1,
                                           6,
                                           &HostProcs::openRead,
                                           &HostProcs::closeRead,
                                           &HostProcs::getKey,
                                           &HostProcs::getInteger,
                                           &HostProcs::getFloat,
                                           &HostProcs::getText};
    _writeProcs = host::WriteDescriptorProcs{1,
                                             5,
                                             &HostProcs::openWrite,
                                             &HostProcs::closeWrite,
                                             &HostProcs::putInteger,
                                             &HostProcs::putFloat,
                                             &HostProcs::putText};
    _descriptorParams =
        host::PIDescriptorParameters{host::kPlayShowDialog, nullptr, &_writeProcs, &_readProcs};
    _basic = host::BasicSuite{&HostProcs::acquireSuite, &HostProcs::releaseSuite};
    addSuite(host::kProgressSuiteName, 1, &kProgressSuite);
    addSuite(host::kZStringSuiteName, 1, &kZStringSuite);
    addSuite(host::kPropertySuiteName, 1, &kPropertySuite);
    addSuite(host::kHandleSuiteName, 1, &kHandleSuite);
    addSuite(host::kFeatureSuiteName, 1, &kFeatureSuite);
    addSuite(host::kActionDescriptorSuiteName, 2, &kActionDescriptorSuite);
    addSuite(host::kActionReferenceSuiteName, 2, &kActionReferenceSuite);
    addSuite(host::kBasicActionControlSuiteName, 1, &kBasicActionControlSuite);

    host::FilterRecord& r = _record;
    r.abortProc = &HostProcs::abort;
    r.progressProc = &HostProcs::progress;
    // Vertical comes first in these points, so height goes before width.
    r.imageSize = host::Point16{std::int16_t(height), std::int16_t(width)};
    r.wholeSize = r.imageSize;
    r.maxSpace = 256 * 1024 * 1024;
    r.imageMode = bytesPerChannel == 1   ? host::kModeRGB8
                  : bytesPerChannel == 2 ? host::kModeRGB16
                                         : host::kModeRGB32;
    r.inTransparencyMask = transparency ? 1 : 0;
    r.hostSig = options.photoshopHost ? host::hostSignature : host::fourCC("TVLH");
    r.platformData = &_platform;
    r.handleProcs = &_handleProcs;
    r.supportsAlternateLayouts = options.photoshopHost ? 1 : 0;
    r.advanceState = &HostProcs::advance;
    r.inputRate = 65536;
    r.maskRate = 65536;
    r.propertyProcs = &_propertyProcs;
    r.descriptorParameters = options.photoshopHost ? &_descriptorParams : nullptr;
    r.sSPBasic = &_basic;
    r.errorText = _errorText;
    r.errorTextSize = std::int32_t(sizeof _errorText);
    // Without bigDocument the record gets no pointer to _big, and rectFromRecord then reads the
    // 16-bit rectangles.
    if (options.bigDocument) {
        _big.imageSize32 = host::Point32{height, width};
        _big.wholeSize32 = _big.imageSize32;
        r.bigDocumentData = &_big;
    }
    // The rectangle is already the whole document; this call writes it into the record in both the
    // 16-bit and the 32-bit form.
    setFilterRect(_filterRect);
    // Gives getProperty an answer for "vers" from the start; setSimpleProperty with the same key
    // and index 0 replaces it.
    _simple[std::make_pair(host::fourCC("vers"), 0)] = (13 << 16) | (0 << 8) | 1;
}

// Deletes what the filter left open: read tokens, write tokens and handles, the profile's block
// included. Once s_current is cleared the callbacks refuse, and another host can be made.
HostCore::~HostCore()
{
    for (ReadTokenData* t : _readTokens)
        delete t;
    for (WriteTokenData* t : _writeTokens)
        delete t;
    for (host::Handle h : _handles)
        delete reinterpret_cast<Block*>(h);
    // Action objects a filter forgot to free; their kind is not kept, so only the count is reported.
    if (!_actionObjects.empty())
        std::fprintf(stderr, "host: %zu action objects were not freed\n", _actionObjects.size());
    if (s_current == this)
        s_current = nullptr;
}

HostCore* HostCore::current()
{
    return s_current;
}

// For documents of 2 bytes per channel, with coordinates that the caller keeps in range. In a
// document 10 wide with 4 planes, x 3, y 2, plane 1 lies at ((2 * 10 + 3) * 4 + 1) * 2 = byte 186.
std::uint16_t HostCore::sample16(int x, int y, int plane) const
{
    std::uint16_t v;
    std::memcpy(&v, _pixels.data() + ((std::size_t(y) * _width + x) * _planes + plane) * 2, 2);
    return v;
}

void HostCore::setSample16(int x, int y, int plane, std::uint16_t v)
{
    std::memcpy(_pixels.data() + ((std::size_t(y) * _width + x) * _planes + plane) * 2, &v, 2);
}

// One byte per document pixel, row by row without padding. An empty vector removes the mask, and
// advance then hands out no mask data.
void HostCore::setSelectionMask(std::vector<std::uint8_t> mask)
{
    if (!mask.empty() && mask.size() != std::size_t(_width) * _height)
        throw std::invalid_argument("host document: the mask must cover the document");
    _mask = std::move(mask);
    _record.haveMask = _mask.empty() ? 0 : 1;
}

void HostCore::setFilterRect(const Recti& rect)
{
    // A 0 by 0 rectangle is accepted and stored as it is; any other empty rectangle is refused.
    if (rect.empty() && !(rect.width() == 0 && rect.height() == 0))
        throw std::invalid_argument("host document: bad filter rectangle");
    if (!rect.empty() && !validRect(rect))
        throw std::invalid_argument("host document: the filter rectangle lies outside the document");
    _filterRect = rect;
    // Top and left come first in the record's rectangles, and maxs is exclusive. Both forms are
    // written, since the filter chooses which one it reads.
    _record.filterRect = host::Rect16{std::int16_t(rect.mins.y), std::int16_t(rect.mins.x),
                                      std::int16_t(rect.maxs.y), std::int16_t(rect.maxs.x)};
    _big.filterRect32 = host::Rect32{rect.mins.y, rect.mins.x, rect.maxs.y, rect.maxs.x};
}

void HostCore::setIccProfile(const std::vector<std::uint8_t>& bytes)
{
    if (_icc)
        dispose(_icc);
    // Empty bytes mean no profile: a null handle, size 0 and canUseICCProfiles at 0. Otherwise the
    // bytes are copied into a block of the host.
    _icc = bytes.empty() ? nullptr : newHandleFor(bytes);
    _record.iCCprofileData = _icc;
    _record.iCCprofileSize = std::int32_t(bytes.size());
    _record.canUseICCProfiles = _icc ? 1 : 0;
}

void HostCore::setSimpleProperty(std::uint32_t key, std::int32_t index, std::intptr_t value)
{
    _simple[std::make_pair(key, index)] = value;
}

void HostCore::setComplexProperty(std::uint32_t key, std::int32_t index, std::vector<std::uint8_t> bytes)
{
    _complex[std::make_pair(key, index)] = std::move(bytes);
}

// Stores the address without copying the table, so the table must outlive its use by the filter.
// The same name and version again replaces the earlier entry.
void HostCore::addSuite(const std::string& name, std::int32_t version, const void* table)
{
    _suites[std::make_pair(name, version)] = table;
}

void HostCore::removeSuite(const std::string& name, std::int32_t version)
{
    _suites.erase(std::make_pair(name, version));
}

host::Handle HostCore::allocate(std::int32_t size)
{
    // Up to and including 1 GiB is allowed. Size 0 gives a real handle, so null means refusal and
    // not an empty block.
    if (size < 0 || size > (1 << 30))
        return nullptr;
    auto* b = new Block;
    b->bytes.resize(std::size_t(size));
    auto h = reinterpret_cast<host::Handle>(b);
    // From here on validHandle accepts the address, and the destructor deletes the block if nobody
    // disposes of it.
    _handles.insert(h);
    return h;
}

host::Handle HostCore::newHandleFor(const std::vector<std::uint8_t>& bytes)
{
    host::Handle h = allocate(std::int32_t(bytes.size()));
    // With no bytes both data pointers may be null, which memcpy does not accept even for length
    // 0.
    if (h && !bytes.empty())
        std::memcpy(block(h)->bytes.data(), bytes.data(), bytes.size());
    return h;
}

std::vector<std::uint8_t> HostCore::handleBytes(host::Handle h) const
{
    // An unknown handle gives an empty vector, as an empty block does; validHandle tells the two
    // apart.
    Block* b = block(h);
    return b ? std::vector<std::uint8_t>(b->bytes.begin(), b->bytes.end()) : std::vector<std::uint8_t>();
}

bool HostCore::validHandle(host::Handle h) const
{
    return h && _handles.count(h);
}

// The one way from a handle to its block. The address is looked up first and cast afterwards, so a
// disposed handle is not dereferenced.
HostCore::Block* HostCore::block(host::Handle h) const
{
    return validHandle(h) ? reinterpret_cast<Block*>(h) : nullptr;
}

// Unknown handles are ignored, so disposing of one twice does nothing the second time, unless a
// new block has been given the same address.
void HostCore::dispose(host::Handle h)
{
    if (!validHandle(h))
        return;
    if (h == _icc && _record.iCCprofileData == h)
        return; // the document's profile stays with the document
    // Removed from the registry before the delete, so the destructor does not delete the block
    // again.
    _handles.erase(h);
    delete reinterpret_cast<Block*>(h);
}

// which is 0 for input, 1 for output and anything else for the mask.
Recti HostCore::rectFromRecord(int which) const
{
    // The 32-bit rectangles count only when the record still points to the big document data and
    // the filter has set its flag. Otherwise the 16-bit ones are read, also in a big document.
    const bool big = _record.bigDocumentData && _big.PluginUsing32BitCoordinates;
    if (big) {
        const host::Rect32& r = which == 0 ? _big.inRect32 : which == 1 ? _big.outRect32 : _big.maskRect32;
        return Recti(Vec2i(r.left, r.top), Vec2i(r.right, r.bottom));
    }
    const host::Rect16& r = which == 0 ? _record.inRect : which == 1 ? _record.outRect : _record.maskRect;
    return Recti(Vec2i(r.left, r.top), Vec2i(r.right, r.bottom));
}

// True for a rectangle with at least one pixel that lies inside the document. The far edges are
// exclusive, so in a document 100 wide maxs.x may be 100.
bool HostCore::validRect(const Recti& r) const
{
    return r.mins.x >= 0 && r.mins.y >= 0 && r.maxs.x <= _width && r.maxs.y <= _height &&
           r.mins.x < r.maxs.x && r.mins.y < r.maxs.y;
}

// Writes what the filter left in the output buffer into the document. advance calls it first, so
// the last output of a run needs one more advance, or a direct call, to arrive.
void HostCore::commitOutput()
{
    if (_pendingOut.empty() || _outBuffer.empty())
        return;
    const int n = _pendingHi - _pendingLo + 1;
    // With planes 1 to 2 of a 4-plane, 2-byte document, n is 2 and col is 4: each pixel gets 4
    // bytes, starting 2 bytes into it, and the target moves on by 8.
    const std::size_t col = std::size_t(n) * _bytes;
    const std::size_t row = col * _pendingOut.width();
    // All planes: the buffer's rows are the document's, one copy each.
    const bool wholePixels = n == _planes;
    for (int y = 0; y < _pendingOut.height(); ++y) {
        std::uint8_t* to =
            pixel(_pendingOut.mins.x, _pendingOut.mins.y + y) + std::size_t(_pendingLo) * _bytes;
        const std::uint8_t* from = _outBuffer.data() + y * row;
        if (wholePixels) {
            std::memcpy(to, from, row);
            continue;
        }
        for (int x = 0; x < _pendingOut.width(); ++x)
            std::memcpy(to + std::size_t(x) * _planes * _bytes, from + x * col, col);
    }
    // Clears the rectangle, so a second call has nothing to write and cannot put old output over
    // newer pixels.
    _pendingOut = Recti();
}

// The filter's request for its next piece. It reads rectangles, planes and input rate from the
// record, and answers with data pointers and strides in the same record.
std::int16_t HostCore::advance()
{
    ++_advanceCalls;
    _advanceThreads.push_back(std::this_thread::get_id());
    // Has to come before the buffers are refilled. It also lets the new input show what the filter
    // has just written, when the rectangles overlap.
    commitOutput();
    // The old pointers lead into buffers that are about to be reassigned. A pointer stays null
    // when its rectangle is empty or the call is refused before it is filled.
    _record.inData = _record.outData = _record.maskData = nullptr;
    // Call numbers start at 1, and 0 in _failAt means no planned failure. The previous output has
    // already been written back when the call fails.
    if (_failAt && _advanceCalls == _failAt)
        return _failCode;
    // Whole reductions only: the input rectangle is then in reduced coordinates.
    const std::int32_t rate = _record.inputRate;
    // The rate is fixed point with 65536 for full size: 131072 gives f = 2, while 98304, one and a
    // half, is refused.
    if (rate < 65536 || rate % 65536 != 0)
        return host::kBadParameter;
    const int f = rate / 65536;

    const Recti in = rectFromRecord(0);
    if (!(in == Recti())) {
        // In a document 101 wide with f = 2 the reduced width is 50, so in.maxs.x may be at most
        // 50, and reduced column 49 reads document column 98.
        if (!validRect(Recti(in.mins * f, in.maxs * f)) || in.maxs.x > _width / f ||
            in.maxs.y > _height / f || !validPlanes(_record.inLoPlane, _record.inHiPlane))
            return host::kBadParameter;
        const int n = _record.inHiPlane - _record.inLoPlane + 1;
        const std::size_t w = std::size_t(in.width()), h = std::size_t(in.height());
        _inBuffer.assign(w * h * n * _bytes, 0);
        // Full-size, interleaved and all planes: the buffer's rows are the document's.
        const bool wholeRows = f == 1 && !_options.planarInput && n == _planes;
        for (std::size_t y = 0; y < h; ++y) {
            if (wholeRows) {
                std::memcpy(_inBuffer.data() + y * w * n * _bytes, pixel(in.mins.x, in.mins.y + int(y)),
                            w * n * _bytes);
                continue;
            }
            for (std::size_t x = 0; x < w; ++x) {
                // A reduction takes the top left pixel of each f by f square; nothing is averaged.
                const std::uint8_t* src = pixel((in.mins.x + int(x)) * f, (in.mins.y + int(y)) * f);
                for (int p = 0; p < n; ++p) {
                    // For w 4, h 2, 3 planes and 2 bytes, the sample x 1, y 1, p 2 lies at ((2 * 2
                    // + 1) * 4 + 1) * 2 = 42 when planar, and at ((1 * 4 + 1) * 3 + 2) * 2 = 34
                    // when interleaved.
                    const std::size_t at = _options.planarInput ? ((p * h + y) * w + x) * _bytes
                                                                : ((y * w + x) * n + p) * _bytes;
                    std::memcpy(_inBuffer.data() + at, src + std::size_t(_record.inLoPlane + p) * _bytes,
                                _bytes);
                }
            }
        }
        _record.inData = _inBuffer.data();
        // The strides must describe the layout chosen above, because the filter finds its samples
        // through them.
        if (_options.planarInput) {
            _record.inColumnBytes = _bytes;
            _record.inRowBytes = std::int32_t(w * _bytes);
            _record.inPlaneBytes = std::int32_t(w * h * _bytes);
        } else {
            _record.inColumnBytes = n * _bytes;
            _record.inRowBytes = std::int32_t(w * n * _bytes);
            _record.inPlaneBytes = _bytes;
        }
    }

    // The output is full size and interleaved whatever the input rate and the planarInput option
    // say.
    const Recti out = rectFromRecord(1);
    if (!(out == Recti())) {
        // Noted before the check, so the list also holds rectangles that are then refused.
        _outRects.push_back(out);
        if (!validRect(out) || !validPlanes(_record.outLoPlane, _record.outHiPlane))
            return host::kBadParameter;
        const int n = _record.outHiPlane - _record.outLoPlane + 1;
        const std::size_t w = std::size_t(out.width()), h = std::size_t(out.height());
        // The output starts as the document's pixels, so a filter may write only some of them.
        _outBuffer.assign(w * h * n * _bytes, 0);
        const bool wholePixels = n == _planes;
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* from =
                pixel(out.mins.x, out.mins.y + int(y)) + std::size_t(_record.outLoPlane) * _bytes;
            if (wholePixels) {
                std::memcpy(_outBuffer.data() + y * w * n * _bytes, from, w * n * _bytes);
                continue;
            }
            for (std::size_t x = 0; x < w; ++x)
                std::memcpy(_outBuffer.data() + (y * w + x) * n * _bytes, from + x * _planes * _bytes,
                            std::size_t(n) * _bytes);
        }
        _record.outData = _outBuffer.data();
        _record.outColumnBytes = n * _bytes;
        _record.outRowBytes = std::int32_t(w * n * _bytes);
        _record.outPlaneBytes = _bytes;
        // Kept apart from the record, because the filter changes the rectangle and planes there
        // for its next request before commitOutput has written this one.
        _pendingOut = out;
        _pendingLo = _record.outLoPlane;
        _pendingHi = _record.outHiPlane;
    }

    const Recti mask = rectFromRecord(2);
    // A mask rectangle without a selection mask is no error; maskData stays null.
    if (!(mask == Recti()) && !_mask.empty()) {
        if (!validRect(mask))
            return host::kBadParameter;
        const std::size_t w = std::size_t(mask.width());
        _maskBuffer.assign(w * std::size_t(mask.height()), 0);
        for (int y = 0; y < mask.height(); ++y)
            std::memcpy(_maskBuffer.data() + y * w,
                        _mask.data() + std::size_t(mask.mins.y + y) * _width + mask.mins.x, w);
        _record.maskData = _maskBuffer.data();
        _record.maskRowBytes = std::int32_t(w);
    }
    return host::kNoError;
}

// Returns after the job has ended, and passes an exception of the job on to the caller. The
// calling thread must be the one that serves main-thread calls.
void HostCore::runServingHostCalls(const std::function<void()>& job)
{
    // This thread sleeps until the job posts a call or ends, and serves each call at once. The
    // state is shared with the slot, which a thread of the job's may still be calling.
    struct Wake
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false, pending = true;
    };
    // pending starts as true, so the first round serves calls that were posted before the slot was
    // connected.
    const auto wake = std::make_shared<Wake>();
    auto raise = [](Wake& w, bool Wake::*flag) {
        {
            // The flag changes under the mutex; otherwise the waiting thread could test it, miss
            // the change and sleep through the notification.
            std::lock_guard<std::mutex> lock(w.mutex);
            w.*flag = true;
        }
        w.cond.notify_one();
    };
    std::exception_ptr error;
    eos::MainThreadCaller& caller = eos::MainThreadCaller::instance();
    // Connected before the job starts, so its first call already wakes this thread. The slot holds
    // its own reference to the state.
    util::Connection posted = caller.OnCallsPending.connect([wake, raise] { raise(*wake, &Wake::pending); });
    // Uses locals of this function by reference, which holds because the function waits for the
    // body before it returns normally.
    auto body = [&] {
        try {
            job();
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is kept here. It is
            // stored before done is raised and read after the worker has been waited for.
            error = std::current_exception();
        }
        raise(*wake, &Wake::done);
    };
    std::thread worker;
    thread::TaskPtr pooled;
    util::SharedPtr<thread::ClientThreadPool> pool;
    try {
        worker = std::thread(body);
    } catch (const std::system_error& e) {
        // A process limit near its end: the job borrows a worker of the default pool, which has
        // some (made here as the default one, so that its release ends it).
        thread::defaultThreadPool();
        pool = thread::ClientThreadPool::instance();
        // Without a worker the submitted job would not start and the loop below would wait for it,
        // so the call fails here with advice on the limit.
        if (pool->workerCount() + pool->oobWorkerCount() == 0) {
            posted.disconnect();
            throw std::runtime_error(std::string("the system refused a thread (") + e.what() +
                                     "): " + thread::processLimitAdvice());
        }
        pooled = pool->submit(util::Function0<void>(body), thread::Task::OOB);
    }
    // Asked without making a pool: one made here would outlive the default pool's release.
    const bool shortOfThreads = thread::defaultThreadPoolIsShort();
    for (;;) {
        // A pool short of threads may have no worker free for what the job waits for: this thread
        // takes its queued tasks between the calls it serves, and looks again soon.
        const bool helped = shortOfThreads && thread::helpDefaultThreadPool();
        {
            std::unique_lock<std::mutex> lock(wake->mutex);
            auto ready = [&] { return wake->done || wake->pending; };
            if (!shortOfThreads)
                wake->cond.wait(lock, ready);
            else if (!helped)
                wake->cond.wait_for(lock, std::chrono::milliseconds(5), ready);
            // done goes before pending; calls still open at that moment are served after the
            // worker has been waited for.
            if (wake->done)
                break;
            if (!wake->pending)
                continue;
            // Cleared before the calls are served, so one posted meanwhile sets it again and gets
            // another round.
            wake->pending = false;
        }
        // Outside the lock, because a call posted meanwhile runs the slot, which takes the same
        // mutex.
        caller.processPendingCalls();
    }
    if (pooled)
        pool->wait(pooled, 0);
    else
        worker.join();
    posted.disconnect();
    // Serves calls posted between the last round and the end of the job, which would otherwise
    // stay queued.
    caller.processPendingCalls();
    if (error)
        std::rethrow_exception(error);
}

} // namespace oru::hostapp
