/*
 * Maps a (context, source text) key to its list of plural forms and falls back to the source text
 * when no usable form is found. All catalogue state sits in one heap object behind an atomic
 * pointer, so calls take no lock once it exists. The resource folder has to be set before a
 * language is loaded, because the catalogue path is joined from it. An installed override answers
 * only the one-argument translate; context and plural look-ups still go to the table.
 */
#include "i18n/Translate.h"

#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "i18n/GettextParser.h"

#include <atomic>
#include <map>
#include <mutex>

namespace oru::i18n {

using text::FastString;

namespace {

struct Translator
{
    // Set even when the catalogue is missing, so it selects the plural rule whatever the table
    // holds.
    FastString language;
    FastString resourceFolder;
    TranslationTable table;
    std::map<FastString, FastString> codesByName;
    std::map<FastString, FastString> namesByCode;
};

std::atomic<Translator*> s_translator{nullptr};
std::mutex s_instanceMutex;
// Not owned: release() clears this pointer but does not delete the object.
std::atomic<const ITranslator*> s_override{nullptr};

Translator& instance()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the constructed
    // maps.
    Translator* t = s_translator.load(std::memory_order_acquire);
    if (t)
        return *t;
    // Texts may be asked for from worker threads before the GUI thread has made the translator.
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    // Checked again because another thread may have made the translator while this one waited; the
    // mutex already orders the read.
    t = s_translator.load(std::memory_order_relaxed);
    if (!t) {
        t = new Translator();
        s_translator.store(t, std::memory_order_release);
    }
    return *t;
}

// Returns a reference to a static empty string past the end, as when form 2 is asked of an entry
// with two forms.
const FastString& firstOrEmpty(const std::vector<FastString>& list, std::size_t i)
{
    static const FastString empty;
    return i < list.size() ? list[i] : empty;
}

} // namespace

void setResourceFolder(const FastString& folder)
{
    Translator& t = instance();
    t.resourceFolder = folder;
    static const char* const languages[][2] = {
        {"de", "Deutsch"}, {"en", "English"}, {"fr", "French"}, {"ru", "Russian"}, {"ja", "Japan"},
    };
    // emplace keeps existing entries, so a second call changes only the folder.
    for (const auto& l : languages) {
        t.codesByName.emplace(FastString(l[1]), FastString(l[0]));
        t.namesByCode.emplace(FastString(l[0]), FastString(l[1]));
    }
}

void unload()
{
    Translator& t = instance();
    t.language = FastString();
    t.table.clear();
}

void loadLanguage(const FastString& code)
{
    Translator& t = instance();
    t.language = code;
    const FastString path = filesystem::join(t.resourceFolder, FastString("lng/") + code + ".po");
    if (!filesystem::exists(path)) {
        ORU_LOG(debug::LogWarning, "Translation file for choosen language %1 doesn't exist") % code;
        return;
    }
    // Replaces the whole table, entries from addTranslation included; a failed read leaves it
    // empty.
    t.table = readCatalogue(path);
}

FastString translate(const FastString& text)
{
    if (const ITranslator* o = s_override.load(std::memory_order_acquire))
        return o->translate(text);
    return translate(FastString(), text);
}

FastString translate(const FastString& context, const FastString& text)
{
    const Translator& t = instance();
    auto it = t.table.find(TranslationKey(context, text));
    // An entry whose first form is empty counts as untranslated.
    if (it == t.table.end() || it->second.empty() || it->second.front().empty())
        return text;
    return it->second.front();
}

unsigned pluralIndex(const FastString& code, std::uint64_t n)
{
    // True for 3 and 22, false for 12, which the second test excludes.
    const bool few = (n % 10 >= 2 && n % 10 <= 4) && !(n % 100 >= 10 && n % 100 <= 19);
    if (code == "ru") {
        // 21 gives form 0, 11 gives 2, 3 gives 1.
        if (n % 10 == 1 && n % 100 != 11)
            return 0;
        return few ? 1 : 2;
    }
    if (code == "pl") {
        // Only 1 itself is singular here: 21 gives form 2.
        if (n == 1)
            return 0;
        return few ? 1 : 2;
    }
    // Zero takes the singular here, but the plural in the default rule below.
    if (code == "fr")
        return n > 1 ? 1 : 0;
    return n != 1 ? 1 : 0;
}

FastString translatePlural(const FastString& singular, const FastString& plural, std::uint64_t count)
{
    const Translator& t = instance();
    const unsigned k = pluralIndex(t.language, count);
    auto it = t.table.find(TranslationKey(FastString(), singular));
    if (it != t.table.end()) {
        const FastString& form = firstOrEmpty(it->second, k);
        if (!form.empty())
            return form;
    }
    return k != 0 ? plural : singular;
}

void addTranslation(const FastString& context, const FastString& text, const FastString& translation)
{
    // Drops any plural forms the entry had.
    instance().table[TranslationKey(context, text)] = std::vector<FastString>{translation};
}

FastString currentLanguage()
{
    return instance().language;
}

std::vector<FastString> languageNames()
{
    std::vector<FastString> names;
    for (const auto& entry : instance().codesByName)
        names.push_back(entry.first);
    return names;
}

FastString languageCode(const FastString& name)
{
    const Translator& t = instance();
    auto it = t.codesByName.find(name);
    return it == t.codesByName.end() ? FastString() : it->second;
}

FastString languageName(const FastString& code)
{
    const Translator& t = instance();
    auto it = t.namesByCode.find(code);
    return it == t.namesByCode.end() ? FastString() : it->second;
}

void release()
{
    s_override.store(nullptr, std::memory_order_release);
    // Keeps the removal from overlapping with a creation in instance().
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    delete s_translator.exchange(nullptr, std::memory_order_acq_rel);
}

void setTranslator(const ITranslator* translator)
{
    s_override.store(translator, std::memory_order_release);
}

} // namespace oru::i18n
