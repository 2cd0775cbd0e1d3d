/*
 * Checks that an Error can carry a typed value beside its domain, code and text, and that asking
 * for another type gives null.
 */
#include "Platform/Foundation/Values/Error.hpp"

#include <gtest/gtest.h>

namespace {
struct TimeoutError {
    int seconds;
};
} // namespace

TEST(Error, TypedValueIsRecoveredOnlyAsItsOwnType) {
    auto error = Foundation::Error::typed(TimeoutError{30}, "NSURLErrorDomain", -1001, "The request timed out.");
    // An ASSERT, because the next line dereferences the pointer and must not run on null.
    ASSERT_NE(error.as<TimeoutError>(), nullptr);
    EXPECT_EQ(error.as<TimeoutError>()->seconds, 30);
    EXPECT_EQ(error.as<int>(), nullptr);
    EXPECT_EQ(error.code(), -1001);
    EXPECT_EQ(error.localizedDescription(), "The request timed out.");

    Foundation::Error plain("Domain", 1, "text");
    EXPECT_FALSE(plain.hasTypedValue());
    EXPECT_EQ(plain.as<TimeoutError>(), nullptr);
    EXPECT_EQ(plain, Foundation::Error("Domain", 1, "text"));
}
