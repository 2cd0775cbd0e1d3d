/*
 * Builds the home tab's model from the app state and gives each cell kind its text. HomeVM::make
 * first checks for what the screen can't do without and gives up with none if a piece is absent.
 * It then fills the message, the course card and the class tiles in turn, leaving optional parts
 * empty where the state has nothing for them.
 */
#include "App/UI/Home/HomeVM.hpp"

#include "App/State/AppState.hpp"

std::string_view toString(HomeCellType type) {
    // Indexed by the enum's value, so the order must match HomeCellType: separator has value 3 and
    // gets the fourth text. A new kind needs its text at the same position.
    static constexpr std::array<std::string_view, 5> texts{"message", "course", "moreClasses", "separator", "feedback"};
    return texts[static_cast<std::size_t>(type)];
}

std::optional<HomeVM> HomeVM::make(const AppState* state, const HomeViewLocalState& localState) {
    if (!state) return std::nullopt;
    const Models::UserData& user = state->userData;
    const Models::CourseData& courses = *user.courses;
    const auto* started = courses.currentStartedCourse();
    if (!started) return std::nullopt;
    const auto& content = state->mivell.remoteContents().resources;
    // A course whose focus the content no longer has still shows, without a
    // name: its card and its change button lead to the course picker.
    const auto focus = content.focuses.find(started->focusId);
    const Models::Focus* course = focus == content.focuses.end() ? nullptr : &focus->second.appDefined;
    if (!courses.dailyClass) return std::nullopt;
    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    if (!settings) return std::nullopt;

    HomeVM model;
    model.showUI = localState.showUI;
    const auto uiName = settings->courseUIName();

    // Without a chosen coach the model has no message part at all. With a coach but no current
    // message, the part exists with its text and button action empty.
    if (const auto& coach = user.onboarding.chosenCoach) {
        MessageCellVM message;
        message.coach = *coach;
        message.isCoachMessage = true;
        if (auto current = user.messageState.currentMessage()) {
            Models::Focuses focuses;
            // The message text is looked up against plain focuses, so each one is taken out of its
            // content resource first.
            for (const auto& [id, resource] : content.focuses) focuses.emplace(id, resource.appDefined);
            if (auto text = current->text(user.onboarding.name, focuses)) message.message = text->localizedText();
            message.buttonAction = current->action();
        }
        model.messageCellVM = message;
    }

    const std::int64_t total = Models::CourseData::classesPerCourse;
    YourCourseCellVM& card = model.yourCourseCellVM;
    if (course) card.focusName = course->name;
    card.currentClassIndex = started->progress;
    card.totalNumberOfClasses = total;
    card.courseUiName = uiName;
    if (started->progress < total) {
        // Progress doubles as the index of the class to show: at 3 the card takes the cover of
        // classes[3], the fourth class. A negative progress, or a class list shorter than the
        // total, leaves the image empty.
        if (started->progress >= 0 && started->progress < static_cast<std::int64_t>(started->classes.size()))
            card.imageURL = started->classes[static_cast<std::size_t>(started->progress)].coverImageURL;
    } else if (course) {
        // Once progress reaches the total there is no next class, so the cover comes from the
        // focus, chosen by the course's level.
        card.imageURL = course->coverImage(started->level);
    }

    const auto& daily = *courses.dailyClass;
    // Filled by position, so the order must follow MoreClassesCellVM's fields; the two image URLs
    // are both optional URLs, and swapping them would still compile.
    model.moreClassesCellVM = {daily.zaveClass.name, daily.zaveClass.coverImageURL, courses.freeClassCoverImage,
                               daily.isCompleted};
    return model;
}
