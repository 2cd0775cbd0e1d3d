/*
 * Lets a test ask which actions of a given type went through a store. The interceptor notes each
 * action and passes it on unchanged; the queries filter the notes by dynamic type, under the same
 * mutex.
 */
#pragma once

#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace StoreTestSupport {

// Records every action dispatched through the store it intercepts.
class ActionRecorder {
public:
    // The returned functions hold a plain pointer to this recorder, which must outlive their use.
    Vornic::Interceptor interceptor() {
        return [this](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [this, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                {
                    // Released before next() runs, since an action dispatched from there would
                    // lock this non-recursive mutex again.
                    std::lock_guard lock(mutex_);
                    seen_.push_back(action);
                }
                return next(action);
            };
        };
    }
    template <class T>
    std::vector<std::shared_ptr<const T>> dispatched() {
        std::lock_guard lock(mutex_);
        std::vector<std::shared_ptr<const T>> found;
        for (const auto& action : seen_)
            if (auto typed = std::dynamic_pointer_cast<const T>(action)) found.push_back(typed);
        return found;
    }
    template <class T>
    std::size_t count() {
        return dispatched<T>().size();
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<Vornic::DispatchablePtr> seen_;
};

} // namespace StoreTestSupport
