#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"

#include "Platform/StoreKit/SKStoreReviewController.hpp"

namespace Mivell {

ReviewWitness ReviewWitness::live(std::shared_ptr<ReviewFlow> flow) {
    return {[flow](Models::Review::UserReviewPreference answer) { flow->answerSurvey(answer); },
            [](const std::string&) {},
            [flow] { flow->openAppStoreReview(); },
            [flow] { flow->openStoreKitReview(); },
            [flow](Models::Review::TriggerType trigger, std::optional<double> delay) { flow->processTrigger(trigger, delay); }};
}

namespace Review {

void requestNativeReviewPrompt() { StoreKit::SKStoreReviewController::requestReview(); }

std::function<double()> systemDraw() {
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    auto mutex = std::make_shared<std::mutex>();
    return [generator, mutex] {
        std::lock_guard lock(*mutex);
        return drawFrom(*generator);
    };
}

} // namespace Review
} // namespace Mivell
