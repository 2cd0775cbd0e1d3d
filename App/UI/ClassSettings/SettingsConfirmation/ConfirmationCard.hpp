#pragma once

#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Shared/Components/MessageBubble.hpp"
#include "App/UI/ClassSettings/FakeLoader/FakeLoaderView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ClassSettings {

// What a confirmation card shows at one moment.
struct ConfirmationCardLook {
    bool visible = false;
    Models::Coach coach = Models::Coach::firstCoach;
    bool loading = false;
    // The loader's text; none keeps the last one.
    std::optional<FakeLoaderVM::LoaderType> loader;
    friend bool operator==(const ConfirmationCardLook&, const ConfirmationCardLook&) = default;
};

// The coach's centred question card shared by the two settings
// confirmations: portrait and name, the question in a bubble, a column of
// text buttons under hairlines, and the loader that takes the card's place
// while the answer is applied. The views live in the host view that owns
// these parts; touches reach the host's closures.
struct ConfirmationCard {
    // One option button under its separator; no answer means "go back".
    struct Option {
        std::shared_ptr<UIKit::UIView> separator = std::make_shared<UIKit::UIView>();
        std::shared_ptr<SardelElements::TextButton> button = std::make_shared<SardelElements::TextButton>();
        std::string title;
        std::optional<CourseSettingsLogic::ConfirmationAnswer> answer;
        bool primary = false;
    };

    std::shared_ptr<UIKit::UIView> background = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentContainer = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> coachContainer = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIImageView> coachAvatar = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> coachName = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<Components::MessageBubble> messageBubble;
    std::shared_ptr<FakeLoaderView> fakeLoader;
    // Top to bottom.
    std::vector<Option> options;

    std::function<void(CourseSettingsLogic::ConfirmationAnswer)> didChooseOption;
    std::function<void()> didActToDismiss;

    ConfirmationCard();

    // Builds the card in `host` with the question; `addOrder` lists the
    // options' positions in the order their views are added. `onChoose` and
    // `onDismiss` run the host's closures (held weakly by the caller).
    void setup(UIKit::UIView& host, const std::string& question, const std::vector<std::size_t>& addOrder,
               std::function<void(CourseSettingsLogic::ConfirmationAnswer)> onChoose, std::function<void()> onDismiss);
    void style(UIKit::UIView& host);
    // Draws `now`; a change of loading (or of the loader's text) is animated
    // over 0.3 s with `loadingOptions`, a change of visibility fades the host
    // and springs the card.
    void update(UIKit::UIView& host, const ConfirmationCardLook& now, const std::optional<ConfirmationCardLook>& old,
                UIKit::UIViewAnimationOptions loadingOptions);
    void layout(UIKit::UIView& host);
    // The views hidden while loading.
    std::vector<std::shared_ptr<UIKit::UIView>> contentViews() const;
};

// The coach the confirmations show: the one the user chose, else the first.
Models::Coach confirmationCoach(const AppState* state);

} // namespace ClassSettings
