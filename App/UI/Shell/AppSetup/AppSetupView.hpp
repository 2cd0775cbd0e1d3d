#pragma once

#include "App/UI/Shell/AppSetup/AppSetupVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>

// The set-up's progress: a track with a fill that covers the progress, or the
// whole bar in the error colour.
class ProgressBarView final : public Sardel::ModellableView<ProgressBarVM> {
public:
    std::shared_ptr<UIKit::UIView> progressBarForeground = std::make_shared<UIKit::UIView>();

    void setup() override;
    void style() override;
    void update(const std::optional<ProgressBarVM>& oldModel) override;
    void layoutSubviews() override;
};

// The logo and the progress bar; the error's title and description when the
// set-up failed, and a retry button when the loading after it failed.
class AppSetupView final : public Sardel::ModellableView<AppSetupVM> {
public:
    std::shared_ptr<UIKit::UILabel> errorTitle = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> errorDescription = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIImageView> logo = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<ProgressBarView> progressBar = Sardel::makeView<ProgressBarView>();
    std::shared_ptr<SardelElements::TextButton> retryButton = std::make_shared<SardelElements::TextButton>();

    std::function<void()> didTapRetry;

    void setup() override;
    void style() override;
    void update(const std::optional<AppSetupVM>& oldModel) override;
    void layoutSubviews() override;
};
