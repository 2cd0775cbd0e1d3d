#pragma once

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <string>
#include <type_traits>
#include <typeinfo>

namespace Vornic {

// An action type as a value: its full name, and how to make a fresh action of
// it for the observers that adopt it (parameterless for an on-start action,
// from the old and the new state for a state observer, from the notification
// for a notification observer).
class DispatchableType {
public:
    template <class T>
    static DispatchableType of() {
        static_assert(std::is_base_of_v<Dispatchable, T>, "an action type derives from Vornic::Dispatchable");
        DispatchableType type(typeid(T));
        if constexpr (std::is_base_of_v<OnStartObserverDispatchable, T>) {
            static_assert(std::is_default_constructible_v<T>, "an on-start action has a parameterless constructor");
            type.onStart_ = [] { return DispatchablePtr(std::make_shared<const T>()); };
        }
        if constexpr (std::is_base_of_v<StateObserverDispatchable, T>) {
            static_assert(std::is_constructible_v<T, const AnyState&, const AnyState&>,
                          "a state-observer action is made from the old and the new state");
            type.stateChange_ = [](const AnyState& old, const AnyState& now) {
                return DispatchablePtr(std::make_shared<const T>(old, now));
            };
        }
        if constexpr (std::is_base_of_v<NotificationObserverDispatchable, T>) {
            static_assert(std::is_constructible_v<T, const Foundation::Notification&>,
                          "a notification-observer action is made from the notification");
            type.notification_ = [](const Foundation::Notification& notification) {
                return DispatchablePtr(std::make_shared<const T>(notification));
            };
        }
        return type;
    }

    const std::string& name() const { return fullTypeName(*type_); }
    const std::type_info& typeInfo() const { return *type_; }

    bool isOnStartObserver() const { return onStart_ != nullptr; }
    bool isStateObserver() const { return stateChange_ != nullptr; }
    bool isNotificationObserver() const { return notification_ != nullptr; }

    // A fresh action of this type; asking a type that does not adopt the
    // interface is a programming error.
    DispatchablePtr makeOnStart() const {
        if (onStart_ == nullptr) Runtime::fatalError(name() + " is not an OnStartObserverDispatchable");
        return onStart_();
    }
    DispatchablePtr makeForStateChange(const AnyState& old, const AnyState& now) const {
        if (stateChange_ == nullptr) Runtime::fatalError(name() + " is not a StateObserverDispatchable");
        return stateChange_(old, now);
    }

    DispatchablePtr makeForNotification(const Foundation::Notification& notification) const {
        if (notification_ == nullptr) Runtime::fatalError(name() + " is not a NotificationObserverDispatchable");
        return notification_(notification);
    }

    // Whether an action is of exactly this type.
    bool matches(const Dispatchable& action) const { return typeid(action) == *type_; }

    friend bool operator==(const DispatchableType& a, const DispatchableType& b) { return *a.type_ == *b.type_; }

private:
    explicit DispatchableType(const std::type_info& type) : type_(&type) {}

    const std::type_info* type_;
    DispatchablePtr (*onStart_)() = nullptr;
    DispatchablePtr (*stateChange_)(const AnyState&, const AnyState&) = nullptr;
    DispatchablePtr (*notification_)(const Foundation::Notification&) = nullptr;
};

} // namespace Vornic
