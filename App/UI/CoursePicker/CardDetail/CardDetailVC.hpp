/*
 * Declares the routable controller behind the course description; its view model comes from the
 * local state it is opened with, and closing goes through the store.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CardDetail/CardDetailView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

namespace CoursePicker {

// A course's description: any tap closes it.
class CardDetailVC : public Sardel::ViewControllerWithLocalState<AppState, CardDetailView, CardDetailLocalState>,
                     public Sardel::RoutableWithConfiguration {
public:
    // routeTable() passes the same Screen value, so the id and the table have to change together.
    static constexpr const char* routeIdentifier = screenName(Screen::cardDetail);
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
};

} // namespace CoursePicker
