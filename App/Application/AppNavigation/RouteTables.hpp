#pragma once

#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The app's route tables: what each screen that takes part in navigation
// handles. Presenting entries use the screens' builders (ScreenBuilders); a
// route whose builder is not registered yet is left out of every table. The
// tables keep no state: each is built anew when the navigator reads it, and
// its closures act on the screen that built it.
namespace RouteTables {

using Entry = std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>;

// How long a sheet takes to go away before the screen is dismissed.
inline constexpr double sheetDelay = 0.3;

// Runs `then` on the main queue once a sheet has gone away.
void afterSheetDelay(std::function<void()> then);

// How a sheet screen hides with its animation: it switches its sheet off and
// calls `then` on the main queue `sheetDelay` later.
using SheetHider = std::function<void(UIKit::UIViewController& sheet, std::function<void()> then)>;

// The hider of a screen whose local state has `shouldUIBeVisible`.
template <class VC>
SheetHider localStateSheetHider() {
    return [](UIKit::UIViewController& sheet, std::function<void()> then) {
        if (auto* screen = dynamic_cast<VC*>(&sheet))
            screen->updateLocalState([](auto& local) { local.shouldUIBeVisible = false; });
        afterSheetDelay(std::move(then));
    };
}

// Registers how the sheet screen of a route hides (the settings screens and
// their confirmations, the reminders popup). One line per route.
void setSheetHider(Screen screen, SheetHider hider);
SheetHider sheetHider(Screen screen);
// Registers how the course picker hides: its detail when one is open (taking
// the list's sheet with it), else its list.
void setCoursePickerHider(SheetHider hider);
// The two routes of the framework's consent screens, built from a store.
using ConsentRoutes = std::function<std::vector<Entry>(const std::shared_ptr<Vornic::AnyStore>&)>;
void setConsentRoutes(ConsentRoutes routes);
// Forgets the hiders and the consent routes (tests).
void clearHooks();

// The table of `screen`, whose route id is `handler`, over `store`.
Sardel::RouteTable table(Screen handler, UIKit::UIViewController& screen, const std::shared_ptr<Vornic::AnyStore>& store);

// The custom navigations, for the tables above and for tests.
// The tab bar hides the course picker or the reminders popup it presents:
// the sheet goes away, then the bar dismisses it without animation and the
// hide completes. None when the bar presents something else or nothing: the
// hide is not handled there (and is logged when the route is on screen).
std::optional<Sardel::NavigationInstruction> tabbarSheetHide(Screen presented, UIKit::UIViewController& bar);
// The tab bar dismisses what it presents, animated as asked; with nothing
// presented the hide completes at once.
Sardel::NavigationInstruction tabbarDismiss(UIKit::UIViewController& bar);
// A settings screen hides itself: its sheet goes away, then it is dismissed
// without animation. The hide completes even when the screen is released
// meanwhile (nothing is left to dismiss then).
Sardel::NavigationInstruction hideWithAnimation(Screen id, UIKit::UIViewController& screen);
// Completes the navigation at once when there is no key window to replace
// the root of; otherwise runs `replacement`.
Sardel::NavigationInstruction replacingRoot(Sardel::NavigationInstruction replacement);

} // namespace RouteTables
