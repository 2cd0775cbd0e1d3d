/*
 * Holds the parts of the settings table that do not depend on its row classes, which keeps the
 * logger out of the template header.
 */
#include "Mivell/Sources/Common/Presentation/SettingsTable/SettingsTableViewContainer.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell::SettingsTableDetail {

void stop(std::string_view message) { Logger::fatal(message, Logger::MivellCategory::secretMenu); }

void styleTable(UIKit::UITableView& table) {
    table.setBackgroundColor(UIKit::UIColor::clear());
    // Only row selection is off; switches and buttons inside the rows still take touches.
    table.allowsSelection = false;
    table.showsVerticalScrollIndicator = false;
    table.alwaysBounceVertical = true;
    table.separatorStyle = UIKit::UITableViewCellSeparatorStyle::none;
    // Automatic heights come from each row's own layout; the estimates below stand in until a row
    // is measured.
    table.rowHeight = UIKit::UITableView::automaticDimension;
    table.sectionHeaderHeight = UIKit::UITableView::automaticDimension;
    table.estimatedRowHeight = 50;
    table.estimatedSectionHeaderHeight = 40;
    table.setTableFooterView(std::make_shared<UIKit::UIView>(UIKit::CGRect()));
    table.sectionFooterHeight = 0;
    table.setClipsToBounds(true);
}

} // namespace Mivell::SettingsTableDetail
