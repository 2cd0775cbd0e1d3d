/*
 * Carries data of an earlier installation into the present state in two separate migrations, each
 * with its own progress field. The instance migration goes from StartMigrationIfNeeded through
 * PerformMigration to InstanceMigration, which looks for the marker on disk and records the
 * outcome through dispatched updates. The internal migration waits for remote content, computes
 * courses and sessions from a state snapshot, and passes them to an updater that checks the live
 * state again before merging. That second check is what keeps the merge from being applied twice.
 */
#include "App/Logic/Shell/Migrations.hpp"

#include "App/Logic/LogicDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/WaitForState.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <algorithm>
#include <utility>

namespace AppVornicMigrationManager {

std::string_view toString(OldCodingKeys key) {
    return key == OldCodingKeys::brakmontState ? "brakmontState" : "reviewState";
}

// The inverse of toString: the match is exact and case-sensitive, and other text gives no key.
std::optional<OldCodingKeys> oldCodingKeyFromString(std::string_view text) {
    if (text == "brakmontState") return OldCodingKeys::brakmontState;
    if (text == "reviewState") return OldCodingKeys::reviewState;
    return std::nullopt;
}

std::optional<OldCodingKeys> oldCodingKeyFromInt(std::int64_t) { return std::nullopt; }

} // namespace AppVornicMigrationManager

namespace AppMigrations {

namespace {

// The marker is searched for as a part of the path text, so a name with something before or after
// it matches too.
bool namesMarker(const std::filesystem::path& path) {
    return path.string().find(earlierInstallationMarker) != std::string::npos;
}

// The entries of a folder in name order; none when it cannot be listed.
std::optional<std::vector<std::filesystem::path>> listing(const std::filesystem::path& folder) {
    // The error_code overloads report a failure here instead of throwing, so a plain file or an
    // unreadable folder gives nullopt.
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error) || error) return std::nullopt;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<std::filesystem::path> entries;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(error)) {
        if (error) return std::nullopt;
        entries.push_back(std::filesystem::absolute(it->path(), error));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

bool earlierInstallationExists(const std::filesystem::path& documents) {
    const auto entries = listing(documents);
    if (!entries || entries->empty()) return false;
    if (std::any_of(entries->begin(), entries->end(), namesMarker)) return true;
    // The search goes one level down and no further: a marker in documents/a is found, one in
    // documents/a/b is not.
    for (const auto& entry : *entries) {
        const auto children = listing(entry);
        if (!children) continue;
        if (std::any_of(children->begin(), children->end(), namesMarker)) return true;
    }
    return false;
}

bool earlierInstallationExists() { return earlierInstallationExists(Runtime::Sandbox::documents()); }

// A focus with an empty id list, such as focus_postnatal, can never find an old count and so never
// gets a migrated course.
const std::vector<std::pair<std::string, std::vector<std::string>>>& focusMapping() {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table{
        {"focus_back_pain", {"4459"}},
        {"focus_better_posture", {"4462"}},
        {"focus_core_zave", {"4456", "4461"}},
        {"focus_postnatal", {}},
        {"focus_relaxation", {"4455", "4457"}},
        {"focus_strength", {"4458"}},
        {"focus_weight_loss", {"4460"}},
    };
    return table;
}

// Takes one count for each downloaded focus and splits it into full rounds and a remainder. If a
// course had 10 classes and focus_core_zave had old counts 7 and 12, the larger, 12, is used: one
// completed round, level 2, progress 2, and 12 sessions added. A count of exactly 10 gives one
// completed round, level 2 and progress 0.
InternalMigration1Result internalMigration1(const std::map<std::string, std::int64_t>& oldAppSessionCompleted,
                                            const std::function<bool(const std::string&)>& isDownloadedFocus,
                                            Foundation::Date now) {
    InternalMigration1Result result;
    constexpr std::int64_t perCourse = Models::CourseData::classesPerCourse;
    for (const auto& [focus, oldIds] : focusMapping()) {
        if (!isDownloadedFocus(focus)) continue;
        // Kept optional to tell "no old count" from a count of 0: the first skips the focus, the
        // second starts it at level 1 with progress 0.
        std::optional<std::int64_t> largest;
        for (const auto& old : oldIds) {
            auto found = oldAppSessionCompleted.find(old);
            if (found == oldAppSessionCompleted.end()) continue;
            // Clamping before the division and the sum keeps progress from going negative and
            // bounds the session total: -3 is read as 0, and 6000 as 5000.
            const std::int64_t count = std::clamp<std::int64_t>(found->second, 0, maxOldSessionCount);
            largest = std::max(largest.value_or(0), count);
        }
        if (!largest) continue;
        const std::int64_t c = *largest;
        // Below one full round no completed entry is made, so each key in completed also appears
        // in started.
        if (c >= perCourse) result.completed[focus] = Models::CourseData::CompletedCourses{focus, c / perCourse, now};
        Models::CourseData::StartedCourse started;
        started.focusId = focus;
        started.progress = c % perCourse;
        started.level = c / perCourse + 1;
        started.classDuration = Models::ClassDuration::m30;
        result.started[focus] = std::move(started);
        result.sessions += c;
    }
    return result;
}

} // namespace AppMigrations

namespace {

using LogicSupport::waitFor;

// The context is captured by copy, so the returned function doesn't depend on the caller's
// reference staying alive.
Vornic::DispatchFunction dispatchOf(const Vornic::AnySideEffectContext& context) {
    return [context](Vornic::DispatchablePtr action) { return context.dispatch(std::move(action)); };
}

} // namespace

tl::expected<void, Foundation::Error> StartMigrationIfNeeded::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // A migration left in progress (the process ended between its two
    // writes) runs again: marking an inherited user is safe to repeat.
    const auto migration = LogicSupport::appState(context)->migrationState;
    if (migration != AppState::MigrationState::unknown && migration != AppState::MigrationState::inProgress) return {};
    return waitFor(context.dispatch(PerformMigration()));
}

tl::expected<void, Foundation::Error> PerformMigration::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // Awaited before anything else, so that a run cut short leaves inProgress behind, the state
    // from which StartMigrationIfNeeded starts again.
    if (auto r = waitFor(context.dispatch(SetMigrationState(AppState::MigrationState::inProgress))); !r) return r;
    // The dependencies' own manager is preferred; a default one stands in when they provide none.
    if (auto provider = std::dynamic_pointer_cast<AppMigrationManagerProvider>(context.anyDependencies()))
        provider->migrationManager().runMigrations(context, dispatchOf(context));
    else AppMigrationManager().runMigrations(context, dispatchOf(context));
    return {};
}

// The user mark is dispatched before the done state, since done stops later launches from looking
// again. Without a marker inheritedUser is left untouched, and the migration still counts as done.
// Neither dispatch is awaited here.
void InstanceMigration::run(const Vornic::AnySideEffectContext& context, const std::function<bool()>& earlierInstallation) const {
    if (earlierInstallation()) anyDispatch_(std::make_shared<UpdateUserData>(true));
    context.dispatch(SetMigrationState(AppState::MigrationState::done));
}

void AppMigrationManager::runMigrations(const Vornic::AnySideEffectContext& context, Vornic::DispatchFunction anyDispatch) const {
    InstanceMigration(std::move(anyDispatch)).run(context);
}

tl::expected<void, Foundation::Error> PerformInternalMigrations::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(PerformInternalMigration1()));
}

// The wait comes first because the focuses to map onto come with the remote content. If it fails,
// the error is returned and internalMigration stays as it was, so a later run can try again.
tl::expected<void, Foundation::Error> PerformInternalMigration1::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto waited = waitFor(context.dispatch(Mivell::WaitForState<AppState>(
        [](const AppState& state) { return state.mivell.appSetup().mivellStatuses.remoteContent.isReady(); })));
    if (!waited) return waited;
    // The courses and sessions are worked out here, on the side-effect
    // executor; the main queue only merges them.
    const auto state = LogicSupport::appState(context);
    // One time is shared by the computation and the updater, so completed courses and added
    // sessions carry the same date.
    const auto now = Foundation::Date::now();
    // Stays empty when this snapshot shows nothing to migrate; the updater then decides from the
    // state it receives.
    std::optional<AppMigrations::InternalMigration1Result> computed;
    if (const auto& focuses = state->mivell.remoteContents().resources.focuses;
        state->internalMigration == 0 && !state->userData.oldAppSessionCompleted.empty() && !focuses.empty())
        computed = AppMigrations::internalMigration1(
            state->userData.oldAppSessionCompleted,
            [&](const std::string& id) { return focuses.contains(Models::ContentID(id)); }, now);
    return waitFor(context.dispatch(UpdateStateForInternalIntegration1(now, std::move(computed))));
}

void UpdateStateForInternalIntegration1::updateState(AppState& state) const {
    // The state may have moved on since the snapshot was taken; without this check a second run
    // would append the sessions again.
    if (state.internalMigration != 0) return;
    // Read through the const view: the changing one copies the shared content first.
    const auto& focuses = std::as_const(state.mivell).remoteContents().resources.focuses;
    const auto& old = state.userData.oldAppSessionCompleted;
    // Old counts and no content yet: nothing can be mapped, so the migration
    // waits for a set-up that brings the courses.
    if (!old.empty() && focuses.empty()) return;
    if (!old.empty()) {
        auto result = computed ? *computed
                               : AppMigrations::internalMigration1(
                                     old, [&](const std::string& id) { return focuses.contains(Models::ContentID(id)); }, now);
        // Testing started alone is enough, because a focus with a completed entry has a started
        // one too. When nothing was mapped, mutate is not called, yet the migration is still
        // marked as applied below.
        if (!result.started.empty()) {
            Models::CourseData& courses = state.userData.courses.mutate();
            for (auto& [id, completed] : result.completed) {
                auto& table = courses.completedCourses.wrappedValue;
                auto existing = table.find(Models::ContentID(id));
                // The comparison is strict, so on equal counts the user's existing entry and its
                // date stay.
                if (existing == table.end() || existing->second.times < completed.times)
                    table.insert_or_assign(Models::ContentID(id), completed);
            }
            for (auto& [id, started] : result.started) {
                auto& table = courses.startedCourses.wrappedValue;
                auto existing = table.find(Models::ContentID(id));
                // Level is compared first and progress only breaks a tie: a migrated level 2,
                // progress 5 replaces level 2, progress 3, but a migrated level 1, progress 9 does
                // not. An equal course is kept as it is.
                const bool migratedIsFurther =
                    existing == table.end() || existing->second.level < started.level ||
                    (existing->second.level == started.level && existing->second.progress < started.progress);
                if (migratedIsFurther) table.insert_or_assign(Models::ContentID(id), started);
            }
            auto& sessions = state.userData.profile.mutate().zaveSessions;
            // Adds one session for each counted old class, even for a focus whose existing course
            // was kept. The clamped counts make the cast to an unsigned size sound, and six
            // focuses with old ids at 5000 each give at most 30000 entries.
            sessions.insert(sessions.end(), static_cast<std::size_t>(result.sessions),
                            Models::ProfileData::ZaveSession{now, 900});
        }
    }
    // Also reached when there are no old counts, so the migration is settled for such a user and
    // not tried again.
    state.internalMigration = 1;
}
