#pragma once

#include "Platform/Vornic/Dispatchable.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace TestSupport {

// The actions a test store's recording interceptor saw, in dispatch order;
// appended from any thread under `mutex`.
struct RecordedActions {
    std::mutex mutex;
    std::vector<Vornic::DispatchablePtr> actions;

    // The recorded actions of type T.
    template <class T>
    std::vector<std::shared_ptr<const T>> all() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<const T>> found;
        for (const auto& action : actions)
            if (auto typed = std::dynamic_pointer_cast<const T>(action)) found.push_back(typed);
        return found;
    }
    template <class T>
    std::size_t count() {
        return all<T>().size();
    }
};

} // namespace TestSupport
