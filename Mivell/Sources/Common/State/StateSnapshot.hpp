#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace Mivell {

// One reading of the store's state, owning it: whatever the main queue puts
// in the store meanwhile, what this hands out stays valid while the snapshot
// is kept. Only a kept (named) snapshot hands out its parts: reading through
// a temporary one does not compile, since a reference into it would outlive
// the state it points into. Keep it first:
//     const auto state = context.getAnyStateWithMivell()();
//     const auto& slice = state->internalMivellState().marketing();
// A part that has to leave the function is copied, or handed out as a
// snapshot of its own with `part`.
template <class T>
class StateSnapshot {
public:
    StateSnapshot() = default;
    StateSnapshot(std::shared_ptr<const T> state) : state_(std::move(state)) {}

    const T& operator*() const& { return *state_; }
    const T* operator->() const& { return state_.get(); }
    const T& operator*() const&& = delete;
    const T* operator->() const&& = delete;

    // The snapshot as a shared pointer (which owns it as well).
    const std::shared_ptr<const T>& pointer() const& { return state_; }
    std::shared_ptr<const T> pointer() && { return std::move(state_); }
    operator std::shared_ptr<const T>() const& { return state_; }
    operator std::shared_ptr<const T>() && { return std::move(state_); }
    explicit operator bool() const { return static_cast<bool>(state_); }

    // A part of the state, as a snapshot that keeps the whole state alive.
    template <class Read>
    auto part(Read read) const {
        using Part = std::remove_cvref_t<decltype(read(*state_))>;
        const Part& found = read(*state_);
        return StateSnapshot<Part>(std::shared_ptr<const Part>(state_, &found));
    }

private:
    std::shared_ptr<const T> state_;
};

} // namespace Mivell
