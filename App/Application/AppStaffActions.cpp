/*
 * Builds the app's rows of the staff menu and carries out two of the actions they dispatch. One
 * writes progress and a completion into the course data; the other reads the class on screen and
 * dispatches an alert with its text. The rows are made from the state the getter gives at that
 * moment, while each action works on the state it meets when it runs.
 */
#include "App/Application/AppStaffActions.hpp"

#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Shell/AlertLogic.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Resources/Localizable.hpp"

#include <cmath>
#include <sstream>
#include <unordered_map>

namespace {

using namespace Mivell::Models::SecretMenu;

std::optional<Models::ZaveClass> shownClass(const AppState& state) {
    const auto& classType = state.uiState.classDetail.currentClassType;
    if (!classType) return std::nullopt;
    return classType->zaveClass(state);
}

// A decimal number as the state holds it: "2.0", "2.5".
std::string decimal(double value) {
    std::ostringstream out;
    // Default stream formatting keeps six significant digits and drops trailing zeros, so 2.0
    // prints as "2".
    out << value;
    std::string text = out.str();
    // Restores the fraction of whole numbers: "2" becomes "2.0", while "2.5" and "1e+06" stay as
    // they are. Infinity and NaN have to be excluded, or they would gain ".0" too.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string levelName(std::optional<Models::Level> level) {
    if (!level) return "Unknown";
    switch (*level) {
    case Models::Level::beginner: return Localizable::beginner();
    case Models::Level::novice: return Localizable::novice();
    case Models::Level::intermediate: return Localizable::intermediate();
    case Models::Level::advanced: return Localizable::advanced();
    }
    return "Unknown";
}

} // namespace

void DebugCompleteCourse::updateState(AppState& state) const {
    const auto& current = state.userData.courses->currentCourseFocusId;
    if (!current) return;
    // Copied because current refers into the courses that are opened for writing below.
    const Models::ContentID id = *current;
    // Checked before mutate(), so a course that is not started leaves the data untouched, and
    // at(id) below is sure to find its entry.
    if (!state.userData.courses->startedCourses.wrappedValue.contains(id)) return;
    auto& courses = state.userData.courses.mutate();
    courses.startedCourses.wrappedValue.at(id).progress = Models::CourseData::classesPerCourse;
    auto& completed = courses.completedCourses.wrappedValue;
    // A repeat completion keeps its entry: times goes from 1 to 2 and the date moves to now.
    // Running the action again on a finished course counts once more, since progress is not
    // checked.
    if (auto found = completed.find(id); found != completed.end()) {
        found->second.lastCompletionDate = now;
        found->second.times += 1;
    } else {
        completed.insert_or_assign(id, Models::CourseData::CompletedCourses{id, 1, now});
    }
}

std::optional<std::string> ShowClassDetailsInfo::message(const AppState& state) {
    const auto zaveClass = shownClass(state);
    if (!zaveClass) return std::nullopt;
    std::string sequences = "\n";
    for (const auto& id : zaveClass->sequences) sequences += id.rawValue + "\n";
    std::unordered_map<Models::ContentID, Models::Sequence> table;
    // The class holds only sequence ids, so its hardest level is worked out from this table of the
    // remote sequences' app-defined parts.
    for (const auto& [id, resource] : state.mivell.remoteContents().resources.sequences) table.emplace(id, resource.appDefined);
    const double userLevel = state.userData.userLevel;
    // The last figure is the user's level shifted by the class's modifier: level 2 with modifier
    // 0.5 shows "2.0" and then "2.5".
    return "Skeleton ID\n" + zaveClass->skeletonID.rawValue + "\n\nSequences: " + sequences + "\n\nClass Level:\n" +
           levelName(zaveClass->hardestSequenceLevel(table)) + "\n\nCurrent User Level:\n" + decimal(userLevel) +
           "\n\nUser Level for Current Class:\n" + decimal(userLevel + zaveClass->userLevelModifier);
}

tl::expected<void, Foundation::Error> ShowClassDetailsInfo::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto text = message(*state);
    // The message is worked out anew here, so the action copes with a class that has gone since
    // the menu's rows were built.
    if (!text)
        return LogicSupport::waitFor(context.dispatch(
            AlertLogic::ShowSimple("Error", "It seems that there aren't class shown. Go to class detail first")));
    return LogicSupport::waitFor(context.dispatch(AlertLogic::ShowCopy("Class Info", *text)));
}

Mivell::SecretMenuDelegate appSecretMenuDelegate() {
    Mivell::SecretMenuDelegate delegate;
    delegate.appSpecificItems = [](const Mivell::SecretMenuDelegate::StateGetter& getState) {
        ItemList rows;
        // An empty getter, a null state or a state of another type all end as null here, and the
        // menu gets no app rows.
        auto state = std::dynamic_pointer_cast<const AppState>(getState ? getState() : nullptr);
        if (!state) return rows;
        rows.push_back(Item::action(ItemAppearance::titled(Emoji::custom("\U0001F951"), "Show Class Details Info"),
                                    ActionKind::dispatch(ShowClassDetailsInfo()), shownClass(*state).has_value()));
        rows.push_back(Item::action(ItemAppearance::titled("Complete Course"), ActionKind::dispatch(DebugCompleteCourse())));
        rows.push_back(Item::action(ItemAppearance::titled("Show Reminders Popup"),
                                    ActionKind::dispatch(RemindersLogic::GoToRemindersPopup())));
        Item::Toggle debugInfo;
        debugInfo.ui = ItemAppearance::titled("LiveView debug info");
        // Reads the flag from the state passed in rather than capturing the one above, so the
        // toggle can follow later changes.
        debugInfo.currentValue = [](const Mivell::AnyStateWithMivell& any) {
            const auto* app = dynamic_cast<const AppState*>(&any);
            return app && app->environment.shouldShowLiveViewDebugInformation;
        };
        debugInfo.action = ActionKind::dispatch(ToggleLiveViewDebugInformation());
        rows.push_back({std::move(debugInfo)});
        return rows;
    };
    delegate.supportFAB = true;
    return delegate;
}
