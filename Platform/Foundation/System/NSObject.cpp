#include "Platform/Foundation/System/NSObject.hpp"

namespace Foundation {

NSObject::~NSObject() = default;

bool NSObject::respondsTo(std::string_view) const { return false; }

bool NSObject::perform(std::string_view, const std::shared_ptr<NSObject>&) { return false; }

void NSObject::setAssociatedObject(const void* key, std::shared_ptr<void> value, AssociationPolicy) {
    // Every association is kept under the lock, so the atomic and non-atomic
    // policies behave alike. The old value is released outside the lock: its
    // destruction may touch this object again.
    std::shared_ptr<void> old;
    {
        std::lock_guard lock(associationMutex_);
        auto it = associated_.find(key);
        if (it != associated_.end()) {
            old = std::move(it->second);
            if (value) it->second = std::move(value);
            else associated_.erase(it);
        } else if (value) {
            associated_.emplace(key, std::move(value));
        }
    }
}

std::shared_ptr<void> NSObject::associatedObject(const void* key) const {
    std::lock_guard lock(associationMutex_);
    auto it = associated_.find(key);
    return it == associated_.end() ? nullptr : it->second;
}

} // namespace Foundation
