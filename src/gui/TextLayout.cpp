#include "gui/TextLayout.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "text/Utf.h"

#include <list>
#include <string>

namespace oru::gui {

using text::FastString32;

namespace {

using Lines = std::list<FastString32>;

const FastString32& ellipsis()
{
    static const FastString32 e(U"...");
    return e;
}

// Chinese and Japanese text has no spaces between words: a line may end between any two of its
// characters, and between one of them and a Latin word or number, but not before closing
// punctuation and small kana, nor after opening brackets.
bool isIdeographic(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool staysAfterItsLeft(char32_t c)
{
    static const std::u32string closing =
        U")]}.,!?:;%"
        U"\u3001\u3002\u3005\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019\u301B"
        U"\u301C\u309B\u309C\u309D\u309E\u30A0\u30FB\u30FC\u30FD\u30FE"
        U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E"
        U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6"
        U"\u2026\u2025\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";
    return closing.find(c) != std::u32string::npos;
}

bool staysBeforeItsRight(char32_t c)
{
    static const std::u32string opening = U"([{\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A"
                                          U"\uFF08\uFF3B\uFF5B";
    return opening.find(c) != std::u32string::npos;
}

// Whether a line may end between the two characters without a space between them.
bool mayBreakBetween(char32_t left, char32_t right)
{
    if (left == U' ' || right == U' ')
        return false;
    if (!isIdeographic(left) && !isIdeographic(right))
        return false;
    return !staysAfterItsLeft(right) && !staysBeforeItsRight(left);
}

class Layout
{
public:
    Layout(Font& font, double width) : _font(font), _width(width)
    {
        const GuiRect box = font.boundingBox(ellipsis());
        _ellipsis = box.xmax() - box.xmin();
    }

    // Number of leading characters that fit into the width.
    std::uint64_t fit(const FastString32& line, double width)
    {
        return _font.characterIndexAt(line, width, false);
    }
    double extent(const FastString32& line) { return _font.textExtent(line).x; }

    void wrapChar(Lines& lines)
    {
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            for (;;) {
                const std::uint64_t n = std::max<std::uint64_t>(1, fit(*it, _width));
                if (it->length() <= n)
                    break;
                lines.insert(it, it->substr(0, n));
                *it = it->substr(n);
            }
        }
    }

    void wrapWord(Lines& lines)
    {
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            for (;;) {
                const std::uint64_t n = fit(*it, _width);
                // Not even one character fits: the line overflows whole.
                if (n == 0 || n >= it->length())
                    break;
                // The last place to end the line: a space, which goes, or a place between two
                // characters that allows a break.
                std::uint64_t space = FastString32::npos, between = 0;
                for (std::uint64_t i = 0; i <= n && i < it->length(); ++i) {
                    if ((*it)[i] == U' ')
                        space = i;
                    else if (i > 0 && mayBreakBetween((*it)[i - 1], (*it)[i]))
                        between = i;
                }
                if (space != FastString32::npos && space >= between) {
                    lines.insert(it, it->substr(0, space));
                    *it = it->substr(space + 1);
                } else if (between > 0) {
                    lines.insert(it, it->substr(0, between));
                    *it = it->substr(between);
                } else {
                    lines.insert(it, it->substr(0, n));
                    *it = it->substr(n);
                }
            }
        }
    }

    void frontEllipsis(Lines& lines)
    {
        Font::Positions x;
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            const double l = extent(*it);
            if (!(l > _width))
                continue;
            _font.characterPositions(*it, x);
            std::uint64_t j = 0;
            for (std::uint64_t i = 0; i < x.size(); ++i)
                if (x[i].x >= l - (_width - _ellipsis)) {
                    j = i;
                    break;
                }
            if (j >= it->length())
                continue;
            if (_ellipsis >= _width) {
                lines.assign(1, ellipsis());
                return;
            }
            *it = ellipsis() + it->substr(j);
        }
    }

    void backEllipsis(Lines& lines)
    {
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            if (!(extent(*it) > _width))
                continue;
            if (_ellipsis >= _width) {
                lines.assign(1, ellipsis());
                return;
            }
            *it = it->substr(0, fit(*it, _width - _ellipsis)) + ellipsis();
        }
    }

    void centerEllipsis(Lines& lines)
    {
        Font::Positions x;
        for (auto it = lines.begin(); it != lines.end(); ++it) {
            const double l = extent(*it);
            if (!(l > _width))
                continue;
            if (_ellipsis >= _width) {
                lines.assign(1, ellipsis());
                return;
            }
            const double half = (_width - _ellipsis) / 2.0;
            _font.characterPositions(*it, x);
            const std::uint64_t n = it->length();
            std::uint64_t j1 = n;
            for (std::uint64_t i = 0; i < n; ++i)
                if (x[i].x >= half) {
                    j1 = i;
                    break;
                }
            const FastString32 head = j1 > 0 ? it->substr(0, j1 - 1) : FastString32();
            // Without a character far enough right the tail stays empty: the whole line after the
            // ellipsis would be longer than the line that did not fit.
            FastString32 tail;
            for (std::uint64_t i = j1 + 1; i < n; ++i)
                if (x[i].x >= l - half) {
                    tail = it->substr(i);
                    break;
                }
            *it = head + ellipsis() + tail;
        }
    }

    void pathEllipsis(Lines& lines)
    {
        if (_ellipsis >= _width) {
            lines.assign(1, ellipsis());
            return;
        }
        for (auto& line : lines) {
            if (line.empty() || fit(line, _width) >= line.length())
                continue;
            for (std::uint64_t i = 0; i < line.length(); ++i) {
                if (line[i] != U'/')
                    continue;
                const FastString32 candidate = ellipsis() + line.substr(i);
                if (fit(candidate, _width) >= candidate.length()) {
                    line = candidate;
                    break;
                }
            }
        }
    }

    void wordEllipsis(Lines& lines, double height)
    {
        wrapWord(lines);
        const double advance = _font.lineHeight();
        const double gap = _font.lineGap();
        if (!(lines.size() * advance - gap > height))
            return;
        while (!lines.empty() && lines.size() * advance - gap > height)
            lines.pop_back();
        if (lines.empty())
            return;
        FastString32& last = lines.back();
        last = last.substr(0, fit(last, _width - _ellipsis)) + ellipsis();
    }

private:
    Font& _font;
    double _width;
    double _ellipsis = 0.0;
};

} // namespace

void layoutText(const GuiRect& rect, const FastString32& text, const TextStyle& style, int wrapMode,
                const TextLineSink& deliver)
{
    ORU_ASSERT(style.font);
    if (!style.font)
        return;
    Font& font = *style.font;

    Lines lines;
    std::uint64_t start = 0;
    for (std::uint64_t i = 0; i <= text.length(); ++i) {
        if (i == text.length() || text[i] == U'\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }

    const double width = rect.xmax() - rect.xmin();
    const double height = rect.ymax() - rect.ymin();
    Layout layout(font, width);
    switch (wrapMode) {
    case WrapChar:
        layout.wrapChar(lines);
        break;
    case WrapWord:
        layout.wrapWord(lines);
        break;
    case WrapFrontEllipsis:
        layout.frontEllipsis(lines);
        break;
    case WrapBackEllipsis:
        layout.backEllipsis(lines);
        break;
    case WrapCenterEllipsis:
        layout.centerEllipsis(lines);
        break;
    case WrapPathEllipsis:
        layout.pathEllipsis(lines);
        break;
    case WrapWordEllipsis:
        layout.wordEllipsis(lines, height);
        break;
    default:
        break;
    }

    const double advance = font.lineHeight();
    const double block = lines.size() * advance - font.lineGap();
    const unsigned vertical = style.alignment & 12u;
    double y = rect.ymin();
    if (vertical == 12u)
        y += (height - block) / 2.0;
    else if (vertical & 8u)
        y += height - block;
    const unsigned horizontal = style.alignment & 3u;
    for (const FastString32& line : lines) {
        const GuiRect box = font.boundingBox(line);
        const double w = box.xmax() - box.xmin();
        const double h = box.ymax() - box.ymin();
        double x;
        if (horizontal == 1u)
            x = rect.xmin();
        else if (horizontal == 2u)
            x = rect.xmax() - w;
        else
            x = rect.xmin() + (width - w) / 2.0;
        deliver(GuiRect(GuiVec2(x, y), GuiVec2(x + w, y + h)), line);
        y += advance;
    }
}

void layoutText(const GuiRect& rect, const FastString32& text, const TextStyle& style, int wrapMode,
                std::vector<TextLine32>& lines)
{
    layoutText(rect, text, style, wrapMode,
               [&lines](const GuiRect& r, const FastString32& line) { lines.emplace_back(r, line); });
}

void layoutText(const GuiRect& rect, const text::FastString& text, const TextStyle& style, int wrapMode,
                std::vector<TextLine>& lines)
{
    layoutText(rect, text::utf8ToUtf32(text), style, wrapMode,
               [&lines](const GuiRect& r, const FastString32& line) {
                   lines.emplace_back(r, text::utf32ToUtf8(line));
               });
}

} // namespace oru::gui
