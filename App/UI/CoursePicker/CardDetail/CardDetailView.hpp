#pragma once

#include "App/UI/CoursePicker/CardDetail/CardDetailVM.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>

namespace CoursePicker {

// A course's full description on its enlarged card, with "Done" where the
// calling screen's "Read More" was. Any tap closes it.
class CardDetailView : public Sardel::ModellableView<CardDetailVM> {
public:
    static constexpr std::string_view tapAction = "userDidTapBackground:";

    void setup() override;
    void style() override;
    void update(const std::optional<CardDetailVM>& oldModel) override;
    void layoutSubviews() override;

    std::function<void()> userDidTapOnClose;
    // The card takes `cardId` (the calling screen's card carries it too) and
    // "Done" the read-more button's id, both fading.
    void setupTransitionIdentifiers(const std::string& cardId);

    const std::shared_ptr<Ostrel::ImageLoader>& backgroundImageView() const { return backgroundImageView_; }
    const std::shared_ptr<UIKit::UIVisualEffectView>& blurBackground() const { return blurBackground_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UILabel>& descriptionLabel() const { return descriptionLabel_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }

    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    void close() const;

    std::shared_ptr<Ostrel::ImageLoader> backgroundImageView_ = Ostrel::ImageLoader::make();
    std::shared_ptr<UIKit::UIVisualEffectView> blurBackground_ =
        std::make_shared<UIKit::UIVisualEffectView>(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::dark});
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
};

} // namespace CoursePicker
