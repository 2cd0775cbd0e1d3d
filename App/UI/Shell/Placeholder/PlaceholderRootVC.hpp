#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/UIViewController.hpp"

#include <string>

// Stands in for a root screen whose family is not part of this build: a white
// page that names its route; it handles no navigation requests.
class PlaceholderRootVC final : public UIKit::UIViewController, public Sardel::RoutableWithConfiguration {
public:
    explicit PlaceholderRootVC(std::string routeId);
    std::string routeId() const override { return routeId_; }
    Sardel::RouteTable routeTable() override { return {}; }

protected:
    std::shared_ptr<UIKit::UIView> loadView() override;

private:
    std::string routeId_;
};
