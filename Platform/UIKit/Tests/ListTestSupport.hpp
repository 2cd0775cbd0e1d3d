#pragma once

#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <memory>
#include <string>
#include <vector>

// A phone with one window whose root view holds the views under test.
struct ListScreen {
    UIKit::Runner runner;
    UIKit::Driver driver{runner};
    std::shared_ptr<UIKit::UIWindow> window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
    std::shared_ptr<UIKit::UIViewController> root = std::make_shared<UIKit::UIViewController>();
    ListScreen() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        runner.layout();
    }
    // Lets time pass in steps (a tenth of a second unless told).
    void advance(double seconds, double step = 0.1) {
        for (double t = 0; t < seconds - 1e-9; t += step) runner.advance(step);
    }
};

// A cell that counts how often it is made and reused.
struct CountingCell : UIKit::UICollectionViewCell {
    static inline int made = 0;
    static inline int reusedTotal = 0;
    int reuses = 0;
    std::string shown;
    CountingCell() { ++made; }
    void prepareForReuse() override {
        UIKit::UICollectionViewCell::prepareForReuse();
        ++reuses;
        ++reusedTotal;
        shown.clear();
    }
};

// Numbers in one section, shown by CountingCell with the number as identifier.
struct NumbersSource : UIKit::UICollectionViewDataSource {
    std::vector<int> items;
    int cellRequests = 0;
    long numberOfItemsInSection(UIKit::UICollectionView&, long) override { return static_cast<long>(items.size()); }
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView& view,
                                                             const UIKit::IndexPath& path) override {
        ++cellRequests;
        auto cell = view.dequeue<CountingCell>("number", path);
        cell->shown = std::to_string(items.at(static_cast<std::size_t>(path.item)));
        cell->setAccessibilityIdentifier("item-" + cell->shown);
        return cell;
    }
};
