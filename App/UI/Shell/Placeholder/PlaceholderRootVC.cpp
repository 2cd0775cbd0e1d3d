/*
 * Logs the route once at construction, then builds the page from the same stored id when the view
 * is loaded.
 */
#include "App/UI/Shell/Placeholder/PlaceholderRootVC.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/UILabel.hpp"

PlaceholderRootVC::PlaceholderRootVC(std::string routeId) : routeId_(std::move(routeId)) {
    // Uses the member because the parameter of the same meaning has already been moved from.
    Runtime::Log::write(Runtime::Log::Level::info, "Zave", "Navigation",
                        "The root \"" + routeId_ + "\" shows a placeholder screen");
}

std::shared_ptr<UIKit::UIView> PlaceholderRootVC::loadView() {
    auto page = std::make_shared<UIKit::UIView>();
    page->setBackgroundColor(UIKit::UIColor::white());
    page->setAccessibilityIdentifier("placeholder." + routeId_);
    auto label = std::make_shared<UIKit::UILabel>();
    label->setText(routeId_ + " (placeholder)");
    label->setFrame(UIKit::CGRect(20, 120, 350, 30));
    page->addSubview(label);
    return page;
}
