/*
 * Checks that a token request fails and that its error carries the domain and code a caller can
 * match on.
 */
#include "Platform/AdServices/AAAttribution.hpp"

#include <gtest/gtest.h>

TEST(AAAttribution, TheTokenIsNotAvailableHere) {
    auto token = AdServices::AAAttribution::attributionToken();
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error().domain(), "AAAttributionErrorDomain");
    EXPECT_EQ(token.error().code(), AdServices::AAAttribution::platformNotSupported);
}
