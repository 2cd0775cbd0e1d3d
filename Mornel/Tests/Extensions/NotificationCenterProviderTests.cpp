/*
 * Checks that a provider hands out the process-wide notification centre unless the adopting type
 * overrides the accessor. Addresses are compared, since identity is what matters.
 */
#include "Mornel/Sources/Extensions/NotificationCenterProvider.hpp"

#include <gtest/gtest.h>

namespace {
struct UsesTheDefault : Mornel::NotificationCenterProvider {};

struct HasItsOwn : Mornel::NotificationCenterProvider {
    // The accessor is const but returns a non-const reference, which is why the member is mutable.
    Foundation::NotificationCenter& notificationCenter() const override { return own; }
    mutable Foundation::NotificationCenter own;
};
} // namespace

TEST(NotificationCenterProvider, DefaultIsTheProcessCentreUnlessAnAdopterProvidesOne) {
    const UsesTheDefault plain;
    EXPECT_EQ(&plain.notificationCenter(), &Foundation::NotificationCenter::defaultCenter());

    const HasItsOwn custom;
    // Calling through the base reference proves that the override is reached by virtual dispatch.
    const Mornel::NotificationCenterProvider& asProvider = custom;
    EXPECT_EQ(&asProvider.notificationCenter(), &custom.own);
    EXPECT_NE(&asProvider.notificationCenter(), &Foundation::NotificationCenter::defaultCenter());
}
