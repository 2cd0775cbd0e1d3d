/*
 * Checks two services of NSObject: calling a method by its name, and attaching values to an object
 * under a key, where the owner keeps them alive until they are replaced, cleared or it is
 * destroyed.
 */
#include "Platform/Foundation/System/NSObject.hpp"

#include <gtest/gtest.h>

using Foundation::NSObject;

namespace {
struct Echo : NSObject {
    std::shared_ptr<NSObject> received;
    bool respondsTo(std::string_view selector) const override { return selector == "echo:"; }
    bool perform(std::string_view selector, const std::shared_ptr<NSObject>& argument) override {
        // Unknown names go to the base class, whose answer is false.
        if (selector != "echo:") return NSObject::perform(selector, argument);
        received = argument;
        return true;
    }
};

// The address is the key, not the value, so two variables with equal content still name separate
// slots.
const char firstKey = 0;
const char secondKey = 0;
} // namespace

TEST(NSObject, MessagesByName) {
    auto echo = std::make_shared<Echo>();
    auto argument = std::make_shared<NSObject>();
    EXPECT_TRUE(echo->respondsTo("echo:"));
    EXPECT_FALSE(echo->respondsTo("other:"));
    EXPECT_TRUE(echo->perform("echo:", argument));
    EXPECT_EQ(echo->received, argument);
    EXPECT_FALSE(echo->perform("other:", nullptr));
    EXPECT_FALSE(NSObject().perform("echo:", nullptr));
}

TEST(NSObject, AssociatedObjectsLiveAsLongAsTheirOwner) {
    auto owner = std::make_shared<NSObject>();
    auto first = std::make_shared<int>(1);
    auto replaced = std::make_shared<int>(2);
    std::weak_ptr<int> watchFirst = first, watchReplaced = replaced;

    // Moving hands over the last strong references. The weak pointers can then show whether the
    // owner alone keeps each value alive.
    owner->setAssociatedObject(&firstKey, std::move(replaced));
    owner->setAssociatedObject(&firstKey, std::move(first));
    EXPECT_TRUE(watchReplaced.expired()) << "a replaced value is released";
    EXPECT_EQ(*std::static_pointer_cast<int>(owner->associatedObject(&firstKey)), 1);
    EXPECT_EQ(owner->associatedObject(&secondKey), nullptr);

    owner->setAssociatedObject(&secondKey, std::make_shared<int>(3), NSObject::AssociationPolicy::retain);
    // Storing null clears the slot, after which the lookup gives null as for a key that was not
    // set.
    owner->setAssociatedObject(&secondKey, nullptr);
    EXPECT_EQ(owner->associatedObject(&secondKey), nullptr);

    EXPECT_FALSE(watchFirst.expired());
    owner.reset();
    EXPECT_TRUE(watchFirst.expired()) << "associated values go with their owner";
}
