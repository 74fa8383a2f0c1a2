#include "i18n/GettextParser.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/RandomAccessFile.h"

#include <cstring>
#include <memory>
#include <string>

namespace oru::i18n {

namespace {

struct Range
{
    const char* begin;
    const char* end;
};

// First occurrence of the keyword in the range (a keyword ending at the range's end included).
const char* find(const Range& r, const char* keyword)
{
    const std::size_t n = std::strlen(keyword);
    if (static_cast<std::size_t>(r.end - r.begin) < n)
        return nullptr;
    for (const char* p = r.begin; p + n <= r.end; ++p)
        if (std::memcmp(p, keyword, n) == 0)
            return p;
    return nullptr;
}

bool contains(const Range& r, const char* keyword)
{
    return find(r, keyword) != nullptr;
}

// The first quoted string from `from` to the end of the line. Only \n and \t are escapes; a double
// quote always ends the text, so quotes cannot be escaped. A carriage return ending the line is
// never part of the text.
void appendQuoted(std::string& out, const char* from, const char* lineEnd)
{
    if (lineEnd > from && lineEnd[-1] == '\r')
        --lineEnd;
    const char* p = static_cast<const char*>(std::memchr(from, '"', lineEnd - from));
    if (!p)
        return;
    for (++p; p < lineEnd && *p != '"'; ++p) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        const char next = p + 1 < lineEnd ? p[1] : '\0';
        if (next == 'n') {
            out += '\n';
            ++p;
        } else if (next == 't') {
            out += '\t';
            ++p;
        } else {
            ORU_ASSERT(0);
            // Any other escaped character stands for itself; a quote still ends the text.
            if (next == '"' || next == '\0')
                break;
            out += next;
            ++p;
        }
    }
}

bool isContinuation(const Range& line)
{
    return line.begin < line.end && *line.begin == '"';
}

} // namespace

TranslationTable parseCatalogue(const char* data, std::size_t size)
{
    std::vector<Range> lines;
    const char* end = data + size;
    for (const char* p = data;;) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', end - p));
        if (!nl) {
            lines.push_back({p, end});
            break;
        }
        lines.push_back({p, nl});
        p = nl + 1;
    }
    const std::size_t n = lines.size();

    TranslationTable table;
    std::string context, source;
    std::vector<text::FastString> translations;
    // Appends the quoted text of the line, then that of every continuation line after it; returns
    // the index of the first line that is not one.
    auto collect = [&](std::string& out, std::size_t line, const char* from) {
        appendQuoted(out, from, lines[line].end);
        std::size_t k = line + 1;
        for (; k < n && isContinuation(lines[k]); ++k)
            appendQuoted(out, lines[k].begin, lines[k].end);
        return k;
    };
    auto insertEntry = [&] {
        table.emplace(TranslationKey(text::FastString(context), text::FastString(source)), translations);
        context.clear();
        source.clear();
        translations.clear();
    };

    std::size_t li = 0;
    while (li < n) {
        Range search = lines[li];
        if (context.empty()) {
            if (const char* k = find(lines[li], "msgctxt")) {
                const std::size_t after = collect(context, li, k + 7);
                // The source text is looked for up to the end of the first line after the context.
                search.end = lines[after < n ? after : n - 1].end;
            }
        }
        if (source.empty()) {
            const char* k = find(search, "msgid");
            if (k) {
                std::size_t at = li;
                while (at + 1 < n && k >= lines[at].end)
                    ++at;
                li = collect(source, at, k + 5);
            }
            if (source.empty()) {
                // The catalogue header (an empty source text) ends here too.
                if (!k)
                    ++li;
                continue;
            }
        }
        while (li < n && contains(lines[li], "msgstr")) {
            std::string s;
            li = collect(s, li, find(lines[li], "msgstr") + 6);
            translations.emplace_back(s);
        }
        if (li >= n)
            break;
        // The line that ends an entry is consumed: the next entry must not start on it.
        if (!translations.empty())
            insertEntry();
        ++li;
    }
    // A last entry without a line after it.
    if (!source.empty() && !translations.empty())
        insertEntry();
    return table;
}

TranslationTable readCatalogue(const text::FastString& path)
{
    filesystem::RandomAccessFileStd file;
    if (!file.open(path, filesystem::RandomAccessFileStd::ReadOnly)) {
        ORU_LOG(debug::LogError, "Failed to open translation file.");
        return {};
    }
    std::uint64_t size = 0;
    if (!file.size(&size)) {
        ORU_LOG(debug::LogError, "Failed to determine the size of the translation file.");
        return {};
    }
    if (size == 0) {
        ORU_LOG(debug::LogError, "Translation file empty.");
        return {};
    }
    if (size > MaxCatalogueSize) {
        ORU_LOG(debug::LogError, "Translation file to large.");
        return {};
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    if (file.read(size, buffer.get()) < size) {
        ORU_LOG(debug::LogError, "Failed to read translation file.");
        return {};
    }
    TranslationTable table = parseCatalogue(buffer.get(), size);
    buffer.reset();
    file.close();
    return table;
}

} // namespace oru::i18n
