/*
 * Fails the running GoogleTest test when an assertion text reaches the log. A log writer gathers
 * matching texts under a mutex, and the end of the test turns them into failures; a forwarding
 * listener, registered during static initialization, drives both. Each live ExpectedAssertions
 * keeps its piece in a shared list that is consulted at the moment of logging, so it must be
 * constructed before the assertion is provoked. The same list filters captured output in
 * assertionLines.
 */
#include "support/FailOnLoggedAssertion.h"

#include "debug/ILogWriter.h"
#include "debug/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

namespace oru::test {

namespace {

constexpr const char* AssertionPrefix = "assertion failed ";

class AssertionWatch : public ::testing::EmptyTestEventListener, public debug::ILogWriter
{
public:
    static AssertionWatch& instance()
    {
        // Not deleted, so no static destructor ends it while a late thread or scope still uses it.
        static AssertionWatch* watch = new AssertionWatch;
        return *watch;
    }

    void OnTestProgramStart(const ::testing::UnitTest&) override { debug::addLogWriter(this); }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { debug::removeLogWriter(this); }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Texts logged between two tests are dropped here, not charged to the next one.
        _texts.clear();
    }
    // End events reach the listeners last-added first: the failure is in before the result is printed.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::vector<std::string> texts;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            // Emptied under the lock but reported outside it, since a write during reporting takes
            // the same non-recursive mutex.
            texts.swap(_texts);
        }
        // Repeats give one failure per distinct text: A, B, A reports A and B.
        std::set<std::string> reported;
        for (const std::string& text : texts)
            if (reported.insert(text).second)
                ADD_FAILURE() << "the product logged a failed check: " << text;
    }

    void write(const char*, int, int level, const char* text) override
    {
        if (level < debug::LogError || !text || std::strncmp(text, AssertionPrefix, std::strlen(AssertionPrefix)) != 0)
            return;
        // Must come before the lock below: expected() locks the same mutex itself.
        if (expected(text))
            return;
        std::lock_guard<std::mutex> lock(_mutex);
        _texts.emplace_back(text);
    }

    bool expected(const char* text)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const std::string& piece : _expected)
            if (std::strstr(text, piece.c_str()))
                return true;
        return false;
    }

    void expect(const std::string& piece)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Duplicates are kept, and unexpect() erases one entry, so nested scopes with equal pieces
        // end independently. An empty piece matches every text.
        _expected.push_back(piece);
    }
    void unexpect(const std::string& piece)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = std::find(_expected.begin(), _expected.end(), piece);
        if (it != _expected.end())
            _expected.erase(it);
    }

private:
    AssertionWatch() = default;

    std::mutex _mutex;
    std::vector<std::string> _texts;
    std::vector<std::string> _expected;
};

// The listeners take ownership; the watch lives to the program's end either way.
struct Releasing : ::testing::EmptyTestEventListener
{
    void OnTestProgramStart(const ::testing::UnitTest& u) override { AssertionWatch::instance().OnTestProgramStart(u); }
    void OnTestProgramEnd(const ::testing::UnitTest& u) override { AssertionWatch::instance().OnTestProgramEnd(u); }
    void OnTestStart(const ::testing::TestInfo& t) override { AssertionWatch::instance().OnTestStart(t); }
    void OnTestEnd(const ::testing::TestInfo& t) override { AssertionWatch::instance().OnTestEnd(t); }
};

[[maybe_unused]] const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new Releasing);
    return true;
}();

} // namespace

ExpectedAssertions::ExpectedAssertions(std::string piece) : _piece(std::move(piece))
{
    AssertionWatch::instance().expect(_piece);
}

ExpectedAssertions::~ExpectedAssertions()
{
    AssertionWatch::instance().unexpect(_piece);
}

std::string assertionLines(const std::string& output)
{
    std::istringstream in(output);
    std::string line, found;
    // Here the prefix may stand anywhere in the line, whereas write() wants it at the start.
    while (std::getline(in, line))
        if (line.find(AssertionPrefix) != std::string::npos && !AssertionWatch::instance().expected(line.c_str()))
            found += line + "\n";
    return found;
}

} // namespace oru::test
