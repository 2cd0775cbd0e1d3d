// The app as bin/Zave composes it: every hook of the dependencies container,
// of the framework's notification component and of the framework's delegates
// is filled. The records are walked field by field, so a hook added later is
// checked without a change here.
#include "App/Application/DependenciesContainer.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using Roads::LaunchedApp;

namespace {

// Converts to any field type; counts a record's fields.
struct AnyField {
    template <class T>
    operator T() const;
};

template <class T, class... Fields>
constexpr std::size_t fieldCount() {
    if constexpr (requires { T{Fields{}..., AnyField{}}; })
        return fieldCount<T, Fields..., AnyField>();
    else
        return sizeof...(Fields);
}

template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

// Records each hook left empty (a function nobody set, an object nobody
// made) as "<path>.<field number>", going into nested records.
struct HookWalk {
    std::vector<std::string> unset;

    template <class T>
    void field(const T& value, const std::string& path) {
        if constexpr (IsFunction<T>::value) {
            if (!value) unset.push_back(path);
        } else if constexpr (IsSharedPtr<T>::value) {
            if (!value) unset.push_back(path);
        } else if constexpr (std::is_aggregate_v<T> && std::is_class_v<T>) {
            record(value, path);
        }
    }

    template <class T>
    void record(const T& r, const std::string& path) {
        constexpr std::size_t n = fieldCount<T>();
        auto at = [&](std::size_t i) { return path + "." + std::to_string(i); };
        // One line per arity; a record with more fields fails to build here.
#define ZAVE_WALK(...)                                                                                                   \
    {                                                                                                                    \
        const auto& [__VA_ARGS__] = r;                                                                                   \
        std::size_t i = 0;                                                                                               \
        auto each = [&](const auto&... member) { (field(member, at(i++)), ...); };                                       \
        each(__VA_ARGS__);                                                                                               \
    }
        static_assert(n <= 16, "a record with more fields needs a longer line below");
        if constexpr (n == 1) ZAVE_WALK(a)
        else if constexpr (n == 2) ZAVE_WALK(a, b)
        else if constexpr (n == 3) ZAVE_WALK(a, b, c)
        else if constexpr (n == 4) ZAVE_WALK(a, b, c, d)
        else if constexpr (n == 5) ZAVE_WALK(a, b, c, d, e)
        else if constexpr (n == 6) ZAVE_WALK(a, b, c, d, e, f)
        else if constexpr (n == 7) ZAVE_WALK(a, b, c, d, e, f, g)
        else if constexpr (n == 8) ZAVE_WALK(a, b, c, d, e, f, g, h)
        else if constexpr (n == 9) ZAVE_WALK(a, b, c, d, e, f, g, h, j)
        else if constexpr (n == 10) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k)
        else if constexpr (n == 11) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l)
        else if constexpr (n == 12) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l, m)
        else if constexpr (n == 13) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l, m, o)
        else if constexpr (n == 14) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l, m, o, p)
        else if constexpr (n == 15) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l, m, o, p, q)
        else if constexpr (n == 16) ZAVE_WALK(a, b, c, d, e, f, g, h, j, k, l, m, o, p, q, s)
#undef ZAVE_WALK
    }
};

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
}

} // namespace

// The walk itself finds what it must: an empty function, a null object, one
// inside a nested record; and nothing in a record that is filled.
TEST(CompositionWalk, FindsEveryEmptyHookOfARecord) {
    struct Inner {
        std::function<int()> read;
        int plain = 0;
    };
    struct Record {
        std::function<void()> first;
        std::string text;
        std::shared_ptr<int> object;
        Inner inner;
        std::function<void(int)> last;
    };
    HookWalk empty;
    empty.record(Record{}, "r");
    EXPECT_EQ(empty.unset, (std::vector<std::string>{"r.0", "r.2", "r.3.0", "r.4"}));
    HookWalk filled;
    filled.record(Record{[] {}, "", std::make_shared<int>(1), Inner{[] { return 1; }, 0}, [](int) {}}, "r");
    EXPECT_TRUE(filled.unset.empty()) << joined(filled.unset);
}

TEST(CompositionRoad, EveryHookOfTheLaunchedAppIsFilled) {
    EXPECT_EQ(TestSupport::runChildTest("CompositionRoadChild.DISABLED_EveryHookFilled", {}), 0);
}

TEST(CompositionRoadChild, DISABLED_EveryHookFilled) {
    LaunchedApp app;
    app.launch();
    ASSERT_TRUE(app.untilAdvancing([&] { return app.root() == "onboarding"; })) << app.root();
    ASSERT_TRUE(app.delegate->store);
    auto container = app.delegate->store->dependencies();
    ASSERT_NE(container, nullptr);

    HookWalk walk;
    walk.record(container->logicDependencies(), "logic");
    walk.record(container->onboardingDependencies(), "onboarding");
    walk.record(container->profileDependencies(), "profile");
    walk.record(container->legalDependencies(), "legal");
    walk.record(container->pushNotificationDependencies(), "pushNotifications");
    walk.record(container->reviewFlowDependencies(), "reviewFlow");
    walk.record(container->coachMessageDependencies(), "coachMessages");
    ASSERT_NE(container->mivell->userNotification(), nullptr);
    walk.record(container->mivell->userNotification()->environment(), "userNotificationEnvironment");
    EXPECT_TRUE(walk.unset.empty()) << "left unfilled: " << joined(walk.unset);

    // The framework's remote contents ask the app which media to warm.
    const auto contents = container->mivell->remoteContentsEnvironment();
    ASSERT_NE(contents, nullptr);
    EXPECT_NE(contents->delegate, nullptr) << "the content's media warm-up has no delegate";

    // The staff menu's own section, as the framework reads it.
    const auto dependencies = container->mivellDependencies();
    const auto menu = dependencies->secretMenuDelegate();
    auto state = app.state();
    EXPECT_FALSE(menu.appSpecificItems([state] { return std::shared_ptr<const Vornic::State>(state); }).empty())
        << "the staff menu's App section is empty";
}
