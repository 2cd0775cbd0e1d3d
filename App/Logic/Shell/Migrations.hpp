#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Users of the app's previous generation keep their progress: the instance
// migration marks a user whose device holds the earlier app's marker file, and
// internal migration 1 turns the old per-course session counts into courses
// and practice sessions once the content is downloaded.
namespace AppVornicMigrationManager {

// The keys of the previous generation's persisted state.
enum class OldCodingKeys { brakmontState, reviewState };
std::string_view toString(OldCodingKeys key);
std::optional<OldCodingKeys> oldCodingKeyFromString(std::string_view text);
// Integer keys were never used.
std::optional<OldCodingKeys> oldCodingKeyFromInt(std::int64_t value);

} // namespace AppVornicMigrationManager

namespace AppMigrations {

// The name the earlier app's marker file contains.
inline constexpr const char* earlierInstallationMarker = "Pelvarine.plist";

// Whether `documents` or one of its sub-folders holds the marker. Never fails:
// a folder that cannot be listed counts as empty, and an entry that cannot be
// listed (a file) is passed over.
bool earlierInstallationExists(const std::filesystem::path& documents);
// The same for the sandbox's Documents folder.
bool earlierInstallationExists();

// New focus id and the old course ids it takes, in the table's order.
const std::vector<std::pair<std::string, std::vector<std::string>>>& focusMapping();

// The largest old session count taken for one course. The earlier app never
// stored more; a larger count is damaged and is read as this many, which keeps
// the sessions made from the counts few enough to add up and to store.
inline constexpr std::int64_t maxOldSessionCount = 5000;

// The course tables and sessions that old session counts give, for the
// focuses downloaded. Negative counts count as 0, counts above
// maxOldSessionCount as maxOldSessionCount.
struct InternalMigration1Result {
    std::map<std::string, Models::CourseData::CompletedCourses> completed;
    std::map<std::string, Models::CourseData::StartedCourse> started;
    std::int64_t sessions = 0;
};
InternalMigration1Result internalMigration1(const std::map<std::string, std::int64_t>& oldAppSessionCompleted,
                                            const std::function<bool(const std::string&)>& isDownloadedFocus,
                                            Foundation::Date now);

} // namespace AppMigrations

// The instance migration, once per installation: when its state is unknown,
// or in progress from a launch that ended before it was done.
struct StartMigrationIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Marks the migration in progress, then runs the instance migration.
struct PerformMigration final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct UpdateUserData final : Vornic::StateUpdater<AppState> {
    explicit UpdateUserData(bool oldUser) : oldUser(oldUser) {}
    bool oldUser;
    void updateState(AppState& state) const override { state.userData.inheritedUser = oldUser; }
};

// The app's custom set-up step "migration_1".
struct PerformInternalMigrations final : Vornic::ReturningSideEffect<void>, Mivell::AppSetupCustomStep {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Waits for the content, then applies internal migration 1.
struct PerformInternalMigration1 final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Applies internal migration 1 once (while `internalMigration` is 0). The new
// courses are merged into the user's: a course already there keeps the larger
// progress (and the larger completion count). Without old counts the course
// data is left as it is; with old counts but no downloaded courses nothing
// changes and the migration stays due. `computed`, when given, is the
// migration worked out off the main queue from the same counts and content;
// without it the updater works it out itself.
struct UpdateStateForInternalIntegration1 final : Vornic::StateUpdater<AppState> {
    explicit UpdateStateForInternalIntegration1(Foundation::Date now = Foundation::Date::now(),
                                                std::optional<AppMigrations::InternalMigration1Result> computed = {})
        : now(now), computed(std::move(computed)) {}
    Foundation::Date now;
    std::optional<AppMigrations::InternalMigration1Result> computed;
    void updateState(AppState& state) const override;
};

// Runs the app's instance migrations: one, InstanceMigration.
class InstanceMigration {
public:
    explicit InstanceMigration(Vornic::DispatchFunction anyDispatch) : anyDispatch_(std::move(anyDispatch)) {}
    // Marks an inherited user when the marker is found; then the migration is done.
    void run(const Vornic::AnySideEffectContext& context,
             const std::function<bool()>& earlierInstallation = [] { return AppMigrations::earlierInstallationExists(); }) const;

private:
    Vornic::DispatchFunction anyDispatch_;
};

class AppMigrationManager {
public:
    void runMigrations(const Vornic::AnySideEffectContext& context, Vornic::DispatchFunction anyDispatch) const;
};

// What holds the app's migration manager: the store's dependencies.
struct AppMigrationManagerProvider {
    virtual ~AppMigrationManagerProvider() = default;
    virtual const AppMigrationManager& migrationManager() const = 0;
};
