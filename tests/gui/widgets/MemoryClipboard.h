#pragma once
// A clipboard in memory, installed as the line edits' clipboard while it lives.

#include "gui/Clipboard.h"
#include "gui/LineEditPane.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class MemoryClipboard
{
public:
    using Contents = std::map<std::string, std::vector<text::FastString>>;

    MemoryClipboard()
    {
        LineEditPane::setClipboardSource([this] { return util::SharedPtr<Clipboard>(new View(this)); });
    }
    ~MemoryClipboard() { LineEditPane::setClipboardSource({}); }
    MemoryClipboard(const MemoryClipboard&) = delete;
    MemoryClipboard& operator=(const MemoryClipboard&) = delete;

    std::string text() const
    {
        auto it = contents.find("text/plain");
        return it == contents.end() || it->second.empty() ? std::string() : it->second.front().toStdString();
    }

    Contents contents;
    // Reads of the contents (getData and readText), each a whole read of a system clipboard.
    int reads = 0;
    // Set: what a read of text gives instead of the contents (a clipboard whose owner fails).
    std::optional<Clipboard::TextRead> readOutcome;

private:
    // What the pane opens: a handle on the same contents.
    class View : public Clipboard
    {
    public:
        explicit View(MemoryClipboard* m) : _m(m), _c(&m->contents) {}
        bool hasFormat(const text::FastString& m) override { return _c->count(m.toStdString()) != 0; }
        bool getData(const text::FastString& m, std::vector<text::FastString>& out) override
        {
            ++_m->reads;
            auto it = _c->find(m.toStdString());
            if (it == _c->end())
                return false;
            out = it->second;
            return true;
        }
        bool getData(const text::FastString& m, text::FastString& out) override
        {
            ++_m->reads;
            auto it = _c->find(m.toStdString());
            if (it == _c->end() || it->second.empty())
                return false;
            out = it->second.front();
            return true;
        }
        bool setData(const text::FastString& m, const std::vector<text::FastString>& d) override
        {
            if (d.empty())
                return false;
            (*_c)[m.toStdString()] = d;
            return true;
        }
        bool setData(const text::FastString& m, const text::FastString& d) override
        {
            (*_c)[m.toStdString()] = {d};
            return true;
        }

        TextRead readText(text::FastString& text, std::size_t maxBytes) override
        {
            if (_m->readOutcome) {
                ++_m->reads;
                return *_m->readOutcome;
            }
            return Clipboard::readText(text, maxBytes);
        }

    private:
        MemoryClipboard* _m;
        Contents* _c;
    };
};

} // namespace oru::gui::testkit
