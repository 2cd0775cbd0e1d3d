/*
 * Supplies the key tables through which the experiments slice is decoded and encoded, the outer
 * list relying on the table of its elements.
 */
#include "Mivell/Sources/Common/Models/Augurel/ExperimentsState.hpp"

namespace Mivell {

const Foundation::CodingKeys<ExperimentsState::Experiment>& ExperimentsState::Experiment::codingKeys() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const Foundation::CodingKeys<Experiment> keys{{"name", &Experiment::name}, {"segment", &Experiment::segment}};
    return keys;
}

const Foundation::CodingKeys<ExperimentsState>& ExperimentsState::codingKeys() {
    static const Foundation::CodingKeys<ExperimentsState> keys{
        {"experiments", &ExperimentsState::_experiments},
        {"isBaselineUser", &ExperimentsState::_isBaselineUser},
    };
    return keys;
}

} // namespace Mivell
