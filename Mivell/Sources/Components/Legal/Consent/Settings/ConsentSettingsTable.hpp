#pragma once

#include "Mivell/Sources/Components/Legal/Consent/Cells/BasicCell.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Cells/ExpandableCell.hpp"
#include "Mivell/Sources/Common/Presentation/SettingsTable/SettingsTableViewContainer.hpp"

namespace Mivell {

// The privacy settings' three row kinds.
struct ConsentSettingsRows {
    using DescriptionCell = Mivell::DescriptionCell;
    using BasicCell = Mivell::BasicCell;
    using ExpandableCell = Mivell::ExpandableCell;
};

using SettingsTableViewContainer = SettingsTableViewContainerOf<ConsentSettingsRows>;
using SettingsTableViewContainerVM = SettingsTableViewContainerVMOf<ConsentSettingsRows>;

} // namespace Mivell
