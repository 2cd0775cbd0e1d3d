/*
 * Ties a controller's rebuilds to its store: a listener is registered only while the controller is
 * both connected and loaded. viewDidLoad() and setConnected() register it and follow with one
 * rebuild, and store changes then lead to further rebuilds on the main thread. Disconnecting or
 * destroying the controller removes it.
 */
#include "Platform/Sardel/ViewController.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"

namespace Sardel {

AnyViewController::AnyViewController(std::shared_ptr<Vornic::AnyStore> store, bool connected)
    : store_(std::move(store)), connected_(connected) {
    Runtime::precondition(store_ != nullptr, "A view controller needs a store");
}

AnyViewController::~AnyViewController() { stopListening(); }

void AnyViewController::setConnected(bool connected) {
    if (connected == connected_) return;
    connected_ = connected;
    // Before loading there is no view to update, so only the flag is kept; viewDidLoad() acts on
    // it later.
    if (!isViewLoaded()) return;
    if (connected_) {
        // Listening starts before the rebuild, so a change arriving between the two is not missed.
        listen();
        rebuild();
    } else {
        stopListening();
    }
}

void AnyViewController::viewDidLoad() {
    UIKit::UIViewController::viewDidLoad();
    setupInteraction();
    if (connected_) {
        listen();
        rebuild();
    }
}

void AnyViewController::listen() {
    if (removal_) return;
    auto weak = std::weak_ptr<Foundation::NSObject>(shared_from_this());
    // A flag shared with the listener, so that a change already on its way to
    // the main queue is dropped once the controller disconnects.
    auto live = std::make_shared<bool>(true);
    auto onMain = [weak, live] {
        if (!*live) return;
        auto self = std::static_pointer_cast<AnyViewController>(weak.lock());
        if (self && self->connected_) self->rebuild();
    };
    auto removal = store_->addListener([onMain](const Vornic::AnyState&, const Vornic::AnyState&) {
        if (Dispatch::Thread::isMainThread()) onMain();
        else Dispatch::DispatchQueue::main().async(onMain);
    });
    removal_ = [removal, live] {
        *live = false;
        removal();
    };
}

void AnyViewController::stopListening() {
    if (!removal_) return;
    auto removal = std::move(removal_);
    removal_ = nullptr;
    removal();
}

} // namespace Sardel
