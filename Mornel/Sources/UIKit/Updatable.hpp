#pragma once

#include <utility>

namespace Mornel {

// Values changed through a closure. A type adopts it as `struct S :
// Updatable<S>`; a type that declares its own `updated` changes what both
// operations do.
template <class Self>
struct Updatable {
    // A changed copy; the value itself stays as it was.
    template <class Change>
    Self updated(Change&& change) const {
        Self copy = static_cast<const Self&>(*this);
        std::forward<Change>(change)(copy);
        return copy;
    }

    // Changes the value in place, through the type's own `updated`.
    template <class Change>
    void update(Change&& change) {
        Self& self = static_cast<Self&>(*this);
        self = self.updated(std::forward<Change>(change));
    }
};

} // namespace Mornel
