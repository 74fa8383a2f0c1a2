#pragma once
// A clipboard in memory, installed as the line edits' clipboard while it lives.

#include "gui/Clipboard.h"
#include "gui/LineEditPane.h"

#include <map>
#include <string>
#include <vector>

namespace oru::gui::testkit {

class MemoryClipboard
{
public:
    using Contents = std::map<std::string, std::vector<text::FastString>>;

    MemoryClipboard()
    {
        Contents* c = &contents;
        LineEditPane::setClipboardSource([c] { return util::SharedPtr<Clipboard>(new View(c)); });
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

private:
    // What the pane opens: a handle on the same contents.
    class View : public Clipboard
    {
    public:
        explicit View(Contents* c) : _c(c) {}
        bool hasFormat(const text::FastString& m) override { return _c->count(m.toStdString()) != 0; }
        bool getData(const text::FastString& m, std::vector<text::FastString>& out) override
        {
            auto it = _c->find(m.toStdString());
            if (it == _c->end())
                return false;
            out = it->second;
            return true;
        }
        bool getData(const text::FastString& m, text::FastString& out) override
        {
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

    private:
        Contents* _c;
    };
};

} // namespace oru::gui::testkit
