#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace Foundation {

// The root of the platform's reference objects: shared identity, messages sent
// by name (a selector such as "actionWithSender:") and objects associated with
// an object for its lifetime. Objects are made with std::make_shared.
class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    enum class AssociationPolicy { retainNonatomic, retain };

    NSObject() = default;
    virtual ~NSObject();
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;

    // Whether the object answers the message.
    virtual bool respondsTo(std::string_view selector) const;
    // Sends the message with one argument; false when the object does not
    // answer it (nothing happens then).
    virtual bool perform(std::string_view selector, const std::shared_ptr<NSObject>& argument);

    // Attaches `value` under `key` (any address used as a name), replacing and
    // releasing what was there; an empty value removes the entry. Associated
    // values live until replaced or until this object is destroyed.
    void setAssociatedObject(const void* key, std::shared_ptr<void> value,
                             AssociationPolicy policy = AssociationPolicy::retainNonatomic);
    std::shared_ptr<void> associatedObject(const void* key) const;

private:
    mutable std::mutex associationMutex_;
    std::map<const void*, std::shared_ptr<void>> associated_;
};

} // namespace Foundation
