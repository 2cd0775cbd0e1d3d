/*
 * Checks that a screen built on a store and a private local state turns its shouldUIBeVisible flag
 * on once it has appeared. State flows from the store and the local state through PopupVM::make
 * into the view, which records each model it is updated with. The test waits for the store, loads
 * the view, signals the appearance and then hides the content again by hand.
 */
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

using namespace Components;

namespace {

struct Counter : Vornic::State {
    int count = 0;
};
struct Dependencies : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<Counter, Dependencies>;

struct PopupState {
    bool shouldUIBeVisible = false;
    int other = 0;
};

struct PopupVM {
    bool visible = false;
    int count = 0;
    // No store state means no view model at all, which differs from a model whose visible flag is
    // false.
    static std::optional<PopupVM> make(const Counter* state, const PopupState& local) {
        if (!state) return std::nullopt;
        return PopupVM{local.shouldUIBeVisible, state->count};
    }
};

struct PopupView : Sardel::ModellableView<PopupVM> {
    std::vector<std::optional<PopupVM>> shown;
    // Stores the model current at the time of the update and ignores the argument, so the length
    // of shown counts updates.
    void update(const std::optional<PopupVM>&) override { shown.push_back(model()); }
};

using Popup = ViewControllerWithHideableLocalState<Counter, PopupView, PopupState>;

} // namespace

TEST(ViewControllerWithHideableLocalState, ShowsItsContentOnceItHasAppeared) {
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return Counter{}; },
                                         [](Vornic::DispatchFunction, Store::GetState) {
                                             return std::make_shared<Dependencies>();
                                         });
    // The store gets its state through the main queue. Without this wait make could still return
    // nullopt and the model check below would fail.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->hasState(); }));
    // The 7 is a marker value: it shows later that appearing changes one field and does not
    // replace the whole local state.
    auto popup = std::make_shared<Popup>(store, PopupState{false, 7});
    (void)popup->view();
    auto view = popup->modellableView();
    ASSERT_TRUE(view->model());
    EXPECT_FALSE(view->model()->visible);
    const auto before = view->shown.size();

    popup->viewDidAppear(false);
    EXPECT_TRUE(view->model()->visible);
    EXPECT_EQ(view->shown.size(), before + 1) << "one new view model";
    EXPECT_TRUE(popup->localState().shouldUIBeVisible);
    EXPECT_EQ(popup->localState().other, 7) << "the rest of the local state is kept";

    // Hiding again is the screen's own business.
    popup->updateLocalState([](PopupState& state) { state.shouldUIBeVisible = false; });
    EXPECT_FALSE(view->model()->visible);
}
