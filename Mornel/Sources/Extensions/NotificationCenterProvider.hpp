#pragma once

#include "Platform/Foundation/System/NotificationCenter.hpp"

namespace Mornel {

// Hands out the notification centre to use. Adopters get the process's
// default centre unless they provide their own (which they keep alive).
class NotificationCenterProvider {
public:
    virtual ~NotificationCenterProvider() = default;
    virtual Foundation::NotificationCenter& notificationCenter() const {
        return Foundation::NotificationCenter::defaultCenter();
    }
};

} // namespace Mornel
