#pragma once
// Test programs linked with oru_test_fail_on_assertion fail the running test on every failed
// assertion the product logs, on any thread. A test that provokes one on purpose says so here.

#include <string>

namespace oru::test {

// While alive, logged assertions whose text contains the piece are expected, not failures, in this
// process and in the output of the programs it starts.
class ExpectedAssertions
{
public:
    explicit ExpectedAssertions(std::string piece);
    ~ExpectedAssertions();
    ExpectedAssertions(const ExpectedAssertions&) = delete;
    ExpectedAssertions& operator=(const ExpectedAssertions&) = delete;

private:
    std::string _piece;
};

// Failed checks of a program that a test ran: the lines of its output that report one, less the
// expected ones.
std::string assertionLines(const std::string& output);

} // namespace oru::test
