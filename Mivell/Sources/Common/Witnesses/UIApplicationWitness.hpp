#pragma once

#include "Platform/UIKit/Views/UIApplication.hpp"

#include <functional>
#include <memory>

namespace Vornic {
class AnyStore;
}

namespace Mivell {

// What the framework asks of the app's delegate: its store, type-erased, once
// the store exists.
class AnyMivellAppDelegate {
public:
    virtual ~AnyMivellAppDelegate() = default;
    virtual std::shared_ptr<Vornic::AnyStore> anyStore() const = 0;
    // Writes the persisted state out now (nothing without persistence).
    virtual void flushPersistentStore() {}
    // Stops writing the persisted state, until the next launch or a resume.
    virtual void pausePersistentStore() {}
    // Writes the persisted state again from the next change on.
    virtual void resumePersistentStore() {}
};

// The application object, one function per operation, so that the root
// installer, alerts and URL opening can be driven without the real object.
// Called on the main thread.
struct UIApplicationWitness {
    using OpenOptions = UIKit::UIApplicationDelegate::OpenURLOptions;

    std::function<std::shared_ptr<UIKit::UIApplication>()> _application;
    std::function<std::shared_ptr<UIKit::UIViewController>()> _topMostViewController;
    std::function<UIKit::UIApplication::State()> _applicationState;
    std::function<std::shared_ptr<AnyMivellAppDelegate>()> _delegate;
    std::function<void(const Foundation::URL&, const OpenOptions&, std::function<void(bool)>)> _open;
    std::function<bool(const Foundation::URL&)> _canOpenURL;
    std::function<void()> _registerForRemoteNotifications;

    // Each function holds the application strongly.
    static UIApplicationWitness live(std::shared_ptr<UIKit::UIApplication> application);
    static UIApplicationWitness live() { return live(UIKit::UIApplication::sharedObject()); }
};

} // namespace Mivell
