/*
 * Checks that exceptions keep their message and, when derived through CloneableException, also
 * their full type and fields across clone() and rethrow(). CodedException is the type that
 * survives copying, while ForgetfulException is cut down to oru::Exception and reported through
 * the assertion callback. The tests share a destructor counter and a pointer to the list of
 * reports. The last test keeps EncodingConversionError a std::exception outside the oru::Exception
 * family.
 */
#include "exception/Exception.h"

#include "assert/Assert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

int g_destroyed = 0;

class CodedException : public oru::CloneableException<CodedException>
{
public:
    CodedException(std::string message, int code, std::string detail)
        : CloneableException(std::move(message)), code(code), detail(std::move(detail))
    {
    }
    ~CodedException() override { ++g_destroyed; }
    int code;
    std::string detail;
};

// Derives without CloneableException: its copies lose the derived part.
class ForgetfulException : public oru::Exception
{
public:
    using Exception::Exception;
};

// The assertion callback captures nothing, so it reaches the test's local list through this
// pointer. The list dies with the test, so the callback must be removed before the test ends.
std::vector<std::string>* g_reports = nullptr;

TEST(Exception, DefaultAndGivenMessages)
{
    EXPECT_STREQ(oru::Exception().what(), "oru::Exception");
    oru::Exception e("bad thing");
    oru::Exception copy(e);
    EXPECT_STREQ(copy.what(), "bad thing");
    copy = oru::Exception();
    EXPECT_STREQ(copy.what(), "oru::Exception");
}

TEST(Exception, CloneKeepsTheMostDerivedTypeAndFields)
{
    const CodedException original("failed", 7, "tile 3");
    const oru::Exception& base = original;
    g_destroyed = 0;
    std::unique_ptr<oru::Exception> copy(base.clone());
    // Must be an ASSERT: the static_cast below is undefined for an object of another type.
    ASSERT_EQ(typeid(*copy), typeid(CodedException));
    const auto& coded = static_cast<const CodedException&>(*copy);
    EXPECT_EQ(coded.code, 7);
    EXPECT_EQ(coded.detail, "tile 3");
    EXPECT_STREQ(coded.what(), "failed");
    copy.reset(); // through the base pointer
    // The original is still alive here, so the one destruction counted is the clone's.
    EXPECT_EQ(g_destroyed, 1);
}

TEST(Exception, RethrowIsCaughtAsTheDerivedType)
{
    std::unique_ptr<oru::Exception> kept;
    try {
        throw CodedException("x", 1, "d");
    } catch (const oru::Exception& e) {
        // The thrown object is gone once the handler ends, so a clone owned by the pointer carries
        // it out.
        kept.reset(e.clone());
    }
    bool caughtDerived = false;
    try {
        kept->rethrow();
    } catch (const CodedException& e) {
        caughtDerived = e.code == 1;
    } catch (const oru::Exception&) {
    }
    EXPECT_TRUE(caughtDerived);
}

TEST(Exception, DerivingWithoutCloneableIsReportedAndFallsBack)
{
    std::vector<std::string> reports;
    g_reports = &reports;
    oru::setAssertionCallback([](const char* text, int, void*) { g_reports->push_back(text); }, nullptr);
    const ForgetfulException e("lost");
    std::unique_ptr<oru::Exception> copy(e.clone());
    EXPECT_EQ(typeid(*copy), typeid(oru::Exception));
    EXPECT_STREQ(copy->what(), "lost");
    try {
        e.rethrow();
    } catch (const ForgetfulException&) {
        ADD_FAILURE() << "the derived part cannot survive";
    } catch (const oru::Exception& thrown) {
        EXPECT_STREQ(thrown.what(), "lost");
    }
    // Done before the ASSERT below, which could leave the test with the callback still installed.
    oru::setAssertionCallback(nullptr, nullptr);
    // One report comes from clone() and one from rethrow().
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& r : reports)
        EXPECT_NE(r.find("\"typeid(*this) == typeid(Exception)\""), std::string::npos);
}

TEST(Exception, EncodingConversionErrorStandsOutsideTheFamily)
{
    bool caughtByStd = false;
    try {
        try {
            throw oru::text::EncodingConversionError();
        } catch (const oru::Exception&) {
            // Reached only if the error joined the family; otherwise it passes this handler and
            // lands in the outer one.
            ADD_FAILURE();
        }
    } catch (const std::exception& e) {
        caughtByStd = std::string(e.what()) == "EncodingConversionError";
    }
    EXPECT_TRUE(caughtByStd);
}

} // namespace
