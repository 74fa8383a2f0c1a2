/*
 * Keeps process-wide tables of shared objects and the references to them, and turns those tables
 * into log reports. The recording functions fill two maps keyed by object address: one holds type
 * and age, the other a table of references with the call chain of each. The print functions walk
 * both maps and hold the registry's mutex until their last line is logged, so the symbol lookup
 * also runs under that mutex there. The lookup itself is an atomic outside the registry, which
 * lets the chain formatter work without taking the lock.
 */
#include "util/SharedPtrRegistry.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/Mutex.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <list>
#include <map>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

namespace oru::util {

namespace {

// The registry's tables take their memory from the C heap so that a memory tracer never traces them.
template <class T> struct UntracedAllocator
{
    using value_type = T;
    UntracedAllocator() = default;
    template <class U> UntracedAllocator(const UntracedAllocator<U>&) noexcept {}
    T* allocate(size_t n)
    {
        // Follows the retry protocol of operator new: the installed handler may free memory, after
        // which malloc is tried again; with no handler the failure becomes bad_alloc.
        for (;;) {
            if (void* p = std::malloc(n * sizeof(T)))
                return static_cast<T*>(p);
            std::new_handler handler = std::get_new_handler();
            if (!handler)
                throw std::bad_alloc();
            handler();
        }
    }
    void deallocate(T* p, size_t) noexcept { std::free(p); }
    // The allocator has no state, so memory taken through one instance may be freed through
    // another.
    template <class U> bool operator==(const UntracedAllocator<U>&) const noexcept { return true; }
};

template <class K, class V>
using Table =
    std::unordered_map<K, V, std::hash<K>, std::equal_to<K>, UntracedAllocator<std::pair<const K, V>>>;

using Chain = std::array<const void*, SharedPointerChainLength>;

struct ObjectInfo
{
    // The caller's pointer, not a copy. Reports group by this address, so equal texts at two
    // addresses count as two types.
    const char* type;
    uint64_t age;
};

using ReferenceTable = Table<const void*, Chain>;

struct TypeStatistics
{
    uint64_t objects = 0;
    uint64_t references = 0;
};

using Snapshot = std::map<const char*, TypeStatistics, std::less<const char*>>;

// Recording an object enters it in both tables, but recording a reference touches `objects` alone.
// An address may therefore lack an s_objectInfo entry, and readers must look it up with find and
// handle a miss.
struct Registry
{
    sync::Mutex mutex;
    Table<const void*, ObjectInfo> s_objectInfo;
    Table<const void*, ReferenceTable> objects;
    std::list<Snapshot> history;
};

// Built on first use, so recording also works during static initialisation.
Registry& registry()
{
    static Registry* r = new Registry; // lives to the end of the process, for reports at exit
    return *r;
}

std::atomic<SymbolNameLookup> s_symbolLookup{nullptr};

const char* const s_bannerRow = "================================================================";

void banner(const char* line)
{
    ORU_LOG(1, "%*") % s_bannerRow;
    ORU_LOG(1, "%*") % line;
    ORU_LOG(1, "%*") % s_bannerRow;
}

// Lexicographic order by address, compared as integers because `<` on unrelated pointers has no
// specified result. Equal chains give false, as a map's ordering requires.
bool chainLess(const Chain& a, const Chain& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        const auto x = reinterpret_cast<uintptr_t>(a[i]);
        const auto y = reinterpret_cast<uintptr_t>(b[i]);
        if (x != y)
            return x < y;
    }
    return false;
}

struct ChainLess
{
    bool operator()(const Chain& a, const Chain& b) const { return chainLess(a, b); }
};

// Counts the distinct chains of the given objects (all when object is null) per type.
void printTraces(Registry& r, const void* only)
{
    // Three references to objects of one type, two with the same chain and one with another, print
    // as CNT(2) and CNT(1). The caller must hold the registry's mutex.
    std::map<const char*, std::map<Chain, uint64_t, ChainLess>> perType;
    const auto& s_objectInfo = r.s_objectInfo;
    auto addObject = [&](const void* object, const ReferenceTable& references) {
        auto info = s_objectInfo.find(object);
        if (info == s_objectInfo.end()) {
            ORU_ASSERT(info != s_objectInfo.end());
            return;
        }
        // Creates the type's entry even when the object has no references, so its heading can
        // appear with no counts below it.
        auto& chains = perType[info->second.type];
        for (const auto& reference : references)
            ++chains[reference.second];
    };
    if (only) {
        auto it = r.objects.find(only);
        if (it != r.objects.end())
            addObject(it->first, it->second);
    } else {
        for (const auto& [object, references] : r.objects)
            addObject(object, references);
    }
    for (const auto& [type, chains] : perType) {
        ORU_LOG(2, "Object type (%*)") % type;
        for (const auto& [chain, count] : chains)
            ORU_LOG(2, "CNT(%*): %*") % count % formatSharedPointerChain(chain.data());
    }
}

// Builds tab-separated columns from `types`, not from the snapshot, so that rows of different
// snapshots line up. With types A and B and a snapshot holding only three A objects, the rows are
// "A", "B" and "3", "0".
std::string statisticsTable(const Snapshot& snapshot, const std::set<const char*>& types, bool withNames)
{
    std::string names;
    std::string objects;
    bool first = true;
    for (const char* type : types) {
        if (!first) {
            names += '\t';
            objects += '\t';
        }
        first = false;
        names += type;
        auto it = snapshot.find(type);
        objects += std::to_string(it == snapshot.end() ? 0 : it->second.objects);
    }
    return withNames ? names + "\n" + objects : objects;
}

} // namespace

void print_shared_pointers()
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    banner("==  oru::util::print_shared_pointers start           ");
    ORU_LOG(2, "All currently shared objects:");
    std::map<uint64_t, std::vector<const void*>> byAge;
    for (const auto& entry : r.objects) {
        auto info = r.s_objectInfo.find(entry.first);
        // Objects without recorded information are listed under age 0.
        byAge[info == r.s_objectInfo.end() ? 0 : info->second.age].push_back(entry.first);
    }
    for (const auto& [age, objects] : byAge) {
        ORU_LOG(2, "Age: %*") % age;
        for (const void* object : objects) {
            // The find cannot miss: the address came from this same table and the lock has been
            // held since.
            const ReferenceTable& references = r.objects.find(object)->second;
            if (references.empty())
                continue;
            auto info = r.s_objectInfo.find(object);
            const char* type = info == r.s_objectInfo.end() ? "" : info->second.type;
            ORU_LOG(2, "Object @%* (%*)") %
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(object)) % type;
            for (const auto& reference : references)
                ORU_LOG(0, "%*") % formatSharedPointerChain(reference.second.data());
        }
    }
    banner("==  oru::util::print_shared_pointers end                        ");
}

void print_shared_pointer_traces()
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    banner("==  oru::util::print_shared_pointer_traces start                ");
    printTraces(r, nullptr);
    banner("==  oru::util::print_shared_pointer_traces end                  ");
}

void print_shared_pointer(const void* object)
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    // Null must be stopped here, because printTraces takes it to mean all objects.
    if (object)
        printTraces(r, object);
}

void print_shared_pointer_statistics(bool keepSnapshot, bool printHistory)
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    banner("==  oru::util::print_shared_pointer_statistics start            ");
    Snapshot snapshot;
    const auto& s_objectInfo = r.s_objectInfo;
    for (const auto& [object, references] : r.objects) {
        auto itInfo = s_objectInfo.find(object);
        if (itInfo == s_objectInfo.end()) {
            ORU_ASSERT(itInfo != s_objectInfo.end());
            continue;
        }
        TypeStatistics& statistics = snapshot[itInfo->second.type];
        ++statistics.objects;
        statistics.references += references.size();
    }
    // Stored before the history is printed, so a kept snapshot is its last row. With printHistory
    // but not keepSnapshot, the counts just taken are not shown.
    if (keepSnapshot)
        r.history.push_back(snapshot);
    if (printHistory) {
        // The union of types over all kept snapshots fixes the columns; only the first row carries
        // the names.
        std::set<const char*> types;
        for (const Snapshot& kept : r.history)
            for (const auto& entry : kept)
                types.insert(entry.first);
        bool first = true;
        for (const Snapshot& kept : r.history) {
            ORU_LOG(1, "%*") % statisticsTable(kept, types, first);
            first = false;
        }
    } else {
        std::set<const char*> types;
        for (const auto& entry : snapshot)
            types.insert(entry.first);
        ORU_LOG(1, "%*") % statisticsTable(snapshot, types, true);
    }
    banner("==  oru::util::print_shared_pointer_statistics end              ");
}

// Folds runs of library frames: boost::a, boost::b, foo and a null give " <- boost::stuff ... <-
// foo <- End or unknown". Only an ordinary frame resets the flags, so boost, std, boost gives " <-
// boost::stuff <- std::stuff ...".
std::string formatSharedPointerChain(const void* const* chain)
{
    auto startsWith = [](const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; };
    // Loaded once, so one chain is named by a single lookup even if another is installed
    // meanwhile.
    const SymbolNameLookup lookup = s_symbolLookup.load(std::memory_order_acquire);
    std::string text;
    bool inBoost = false;
    bool inStd = false;
    bool inFunction = false;
    for (size_t i = 0; i < SharedPointerChainLength; ++i) {
        // A chain that fills all 64 places ends without this marker.
        if (!chain[i]) {
            text += " <- End or unknown";
            break;
        }
        std::string name;
        // A failed lookup may have left text in the name. The empty name then counts as an
        // ordinary frame.
        if (!lookup || !lookup(chain[i], name))
            name.clear();
        // The length tests here and below require at least one character after the prefix.
        if (name.size() >= 8 && startsWith(name, "boost::")) {
            text += inBoost ? " ..." : " <- boost::stuff";
            inBoost = true;
        } else if (name.size() >= 6 && startsWith(name, "std::")) {
            text += inStd ? " ..." : " <- std::stuff";
            inStd = true;
        } else if ((name.size() > 19 && startsWith(name, "oru::util::Function")) ||
                   (name.size() > 15 &&
                    (startsWith(name, "oru::util::func") || startsWith(name, "oru::util::bind")))) {
            text += inFunction ? " ..." : " <- oru::util::Function::stuff";
            inFunction = true;
        } else {
            text += " <- ";
            text += name;
            inBoost = inStd = inFunction = false;
        }
    }
    return text;
}

void recordSharedObject(const void* object, const char* typeName, uint64_t age)
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    r.s_objectInfo[object] = ObjectInfo{typeName, age};
    // Creates an empty reference table if there is none. Recording the same address again replaces
    // type and age but keeps its references.
    r.objects[object];
}

void recordSharedReference(const void* object, const void* reference, const void* const* chain, size_t length)
{
    // Zero-filled, so the places after a short chain are null and end it in the formatter;
    // addresses beyond the array's size are dropped.
    Chain copy{};
    for (size_t i = 0; i < length && i < copy.size(); ++i)
        copy[i] = chain[i];
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    // Adds the object if it is unknown, and replaces the chain of a reference already recorded.
    r.objects[object][reference] = copy;
}

void forgetSharedReference(const void* object, const void* reference)
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    // Uses find because operator[] would add an entry for an unknown object.
    auto it = r.objects.find(object);
    if (it != r.objects.end())
        it->second.erase(reference);
}

void forgetSharedObject(const void* object)
{
    Registry& r = registry();
    sync::ScopedLock lock(r.mutex);
    // Takes the object's whole reference table along; forgetting one of those references later
    // does nothing.
    r.objects.erase(object);
    r.s_objectInfo.erase(object);
}

void setSharedPointerSymbolLookup(SymbolNameLookup lookup)
{
    // Pairs with the acquire load in the formatter, so whatever the installer wrote beforehand is
    // visible to the lookup.
    s_symbolLookup.store(lookup, std::memory_order_release);
}

} // namespace oru::util
