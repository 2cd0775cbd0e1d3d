/*
 * Checks a table of functions made for one application object: each function must pass its
 * question on to that application and report its present state. The witness is made once at the
 * start, then the test changes the delegate, state, scene, windows and URL answers and asks again.
 * Opened URLs and registrations are read back from the application itself.
 */
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"

#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A valid application delegate that lacks the framework's interface, so the witness must answer
// null for it.
struct PlainDelegate : UIKit::UIApplicationDelegate {};

// Has both interfaces, which is what the witness looks for. The store is null because this test
// does not use it.
struct FrameworkDelegate : UIKit::UIApplicationDelegate, Mivell::AnyMivellAppDelegate {
    std::shared_ptr<Vornic::AnyStore> anyStore() const override { return nullptr; }
};

std::shared_ptr<UIKit::UIViewController> named(const std::string& title) {
    auto controller = std::make_shared<UIKit::UIViewController>();
    controller->setTitle(title);
    return controller;
}

// Dereferences the parse result unchecked, so the text must be a valid URL.
Foundation::URL url(const char* text) { return *Foundation::URL::string(text); }

} // namespace

TEST(UIApplicationWitness, AnswersForTheApplicationItWasMadeFor) {
    UIKit::Runner runner;
    auto application = UIKit::UIApplication::sharedObject();
    const auto witness = Mivell::UIApplicationWitness::live(application);
    EXPECT_EQ(witness._application(), application);

    // The delegate counts only when it is the framework's.
    EXPECT_EQ(witness._delegate(), nullptr);
    application->setDelegate(std::make_shared<PlainDelegate>());
    EXPECT_EQ(witness._delegate(), nullptr);
    auto framework = std::make_shared<FrameworkDelegate>();
    application->setDelegate(framework);
    // The framework interface is the second base, so its address can differ from that of the whole
    // object. The cast yields the pointer the witness should return.
    EXPECT_EQ(witness._delegate().get(), static_cast<Mivell::AnyMivellAppDelegate*>(framework.get()));

    application->setApplicationState(UIKit::UIApplication::State::background);
    EXPECT_EQ(witness._applicationState(), UIKit::UIApplication::State::background);

    // The top-most controller follows the presented chain of the active scene's key window.
    auto scene = std::make_shared<UIKit::UIWindowScene>();
    scene->setActivationState(UIKit::UIScene::ActivationState::foregroundActive);
    application->connectScene(scene);
    auto window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
    // The window joins the scene before it becomes key, so that it is this scene's key window when
    // the witness looks for one.
    window->setWindowScene(scene);
    window->setRootViewController(named("root"));
    window->makeKeyAndVisible();
    EXPECT_EQ(witness._topMostViewController()->title(), "root");
    window->rootViewController()->present(named("sheet"), false);
    // Two levels are needed here: a lookup that followed only one presentation would stop at
    // "sheet".
    window->rootViewController()->presentedViewController()->present(named("alert"), false);
    EXPECT_EQ(witness._topMostViewController()->title(), "alert");

    // Opening, with and without a completion.
    application->setURLAnswers([](const Foundation::URL& u) { return u.scheme() == "https"; },
                               [](const Foundation::URL&) { return true; });
    EXPECT_TRUE(witness._canOpenURL(url("https://example.org/")));
    EXPECT_FALSE(witness._canOpenURL(url("mailto:help@example.org")));
    std::vector<bool> answers;
    witness._open(url("https://example.org/a"), {}, [&](bool opened) { answers.push_back(opened); });
    // A null completion is allowed: the URL is still opened and listed below, but nothing is added
    // to the answers.
    witness._open(url("https://example.org/b"), {}, nullptr);
    // The answers are read only after settling, so it does not matter whether the completion runs
    // at once or later.
    runner.settle();
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(application->openedURLs(), (std::vector<std::string>{"https://example.org/a", "https://example.org/b"}));

    // The application is a shared object and may already have counted registrations, so the test
    // compares with the earlier count and not with zero.
    const int before = application->remoteNotificationRegistrations();
    witness._registerForRemoteNotifications();
    EXPECT_EQ(application->remoteNotificationRegistrations(), before + 1);
}
