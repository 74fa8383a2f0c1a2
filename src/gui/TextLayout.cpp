#include "gui/TextLayout.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "text/Utf.h"

#include <list>

namespace oru::gui {

using text::FastString32;

namespace {

using Lines = std::list<FastString32>;

const FastString32& ellipsis()
{
    static const FastString32 e(U"...");
    return e;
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
    std::uint64_t fit(const FastString32& line, double width) { return _font.characterIndexAt(line, width, false); }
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
                std::uint64_t space = FastString32::npos;
                for (std::uint64_t i = 0; i <= n && i < it->length(); ++i)
                    if ((*it)[i] == U' ')
                        space = i;
                if (space != FastString32::npos) {
                    lines.insert(it, it->substr(0, space));
                    *it = it->substr(space + 1);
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
    layoutText(rect, text::utf8ToUtf32(text), style, wrapMode, [&lines](const GuiRect& r, const FastString32& line) {
        lines.emplace_back(r, text::utf32ToUtf8(line));
    });
}

} // namespace oru::gui
