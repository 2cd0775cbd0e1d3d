#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Poses/PosesList/PosesListLS.hpp"
#include "App/UI/Poses/PosesList/PosesListView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// The poses tab's controller: keeps the search and the filters in its local
// state, stores the search text once typing has rested for 100 ms, and opens
// a tapped pose.
class PosesListVC : public Sardel::ViewControllerWithLocalState<AppState, PosesListView, PosesListLS>,
                    public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::posesList);
    static constexpr double textFilterDebounce = 0.1;

    PosesListVC(std::shared_ptr<Vornic::AnyStore> store, PosesListLS localState = {}, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;

    void viewWillAppear(bool animated) override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override;
    UIKit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    // Adds `value` at the end of `list`, or removes it when an equal one is there.
    template <class T>
    static void toggle(std::vector<T>& list, const T& value) {
        auto found = std::find(list.begin(), list.end(), value);
        if (found != list.end())
            list.erase(found);
        else
            list.push_back(value);
    }

protected:
    void setupInteraction() override;

private:
    void dispatchFilterUsedIfFirst();
    void openPose(int row);
};
