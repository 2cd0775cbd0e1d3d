/*
 * Checks what the default providers hand out: one shake-sensing window for the whole process, the
 * platform's own shared objects, and a clock. The window is fetched from several threads at once
 * and then again from a second provider. Identity is what counts, so the comparisons use addresses
 * or shared pointers.
 */
#include "Mivell/Sources/Common/SystemSingletons/SystemSingletonsProvider.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {
// Adds nothing of its own, so the tests meet the default implementations of both providers.
struct LiveDefaults : Mivell::SystemSingletonsProvider, Mivell::CacheProvider {};
} // namespace

TEST(SystemSingletons, OneSharedShakeWindowForEveryReader) {
    const LiveDefaults defaults;
    // Sized before the threads start, so each thread writes its own slot and nothing is moved; no
    // lock is needed. The slots are read only after all threads have been joined.
    std::vector<std::shared_ptr<UIKit::UIWindow>> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = defaults.window(); });
    for (auto& reader : readers) reader.join();
    for (const auto& window : seen) EXPECT_EQ(window, seen.front());
    // A second provider returns the same window, so the window does not belong to the provider
    // object.
    EXPECT_EQ(LiveDefaults().window(), seen.front());
    auto shaking = std::dynamic_pointer_cast<Mivell::ShakeRecognizingWindow>(seen.front());
    ASSERT_TRUE(shaking);
    EXPECT_FALSE(shaking->onShake);
    int shakes = 0;
    shaking->onShake = [&] { ++shakes; };
    // A motion event of another kind must not call the handler, so the count stays 0 until a real
    // shake.
    shaking->motionEnded(UIKit::UIEvent::EventSubtype::none, nullptr);
    EXPECT_EQ(shakes, 0);
    shaking->motionEnded(UIKit::UIEvent::EventSubtype::motionShake, nullptr);
    EXPECT_EQ(shakes, 1);
}

TEST(SystemSingletons, LiveDefaultsAskThePlatform) {
    const LiveDefaults defaults;
    EXPECT_EQ(&defaults.notificationCenter(), &Foundation::NotificationCenter::defaultCenter());
    EXPECT_EQ(&defaults.device(), &UIKit::UIDevice::current());
    EXPECT_EQ(defaults.userNotificationCenter(), UserNotifications::UNUserNotificationCenter::current());
    EXPECT_EQ(&defaults.adsIdentifierManager(), &AdSupport::ASIdentifierManager::shared());
    EXPECT_EQ(defaults.identifierForVendor(), UIKit::UIDevice::current().identifierForVendor());
    EXPECT_EQ(defaults.cache(), defaults.cache());
    // Yields a function, not a time. It is called between two clock readings, and both bounds
    // allow equality because readings may coincide.
    auto now = defaults.now();
    const double before = Foundation::Date::now().timeIntervalSince1970();
    const double read = now().timeIntervalSince1970();
    EXPECT_GE(read, before);
    EXPECT_LE(read, Foundation::Date::now().timeIntervalSince1970());
}
