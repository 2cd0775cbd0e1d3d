/*
 * Supplies the key table for coding AugurelRequestsState, with additionalHeaders as its one entry,
 * built on first use.
 */
#include "Mivell/Sources/Common/Models/Augurel/AugurelRequestsState.hpp"

namespace Mivell {

const Foundation::CodingKeys<AugurelRequestsState>& AugurelRequestsState::codingKeys() {
    static const Foundation::CodingKeys<AugurelRequestsState> keys{
        {"additionalHeaders", &AugurelRequestsState::additionalHeaders, {}},
    };
    return keys;
}

} // namespace Mivell
