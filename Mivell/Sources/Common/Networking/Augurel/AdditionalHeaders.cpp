/*
 * Two updates to the additional headers kept in the shared state: one sets a header, the other
 * removes it.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AdditionalHeaders.hpp"

namespace Mivell::Augurel {

// Replaces the value of a key already present, where a plain insert would keep the old one.
void UpdateAdditionalHeader::updateState(InternalMivellState& state) const {
    state.augurelRequestsState().additionalHeaders.insert_or_assign(key, value);
}

// Erasing an absent key changes nothing, so repeating the removal is harmless.
void RemoveAdditionalHeader::updateState(InternalMivellState& state) const {
    state.augurelRequestsState().additionalHeaders.erase(key);
}

} // namespace Mivell::Augurel
