// Kept apart from the flow's tests: it reads the support component's models.
#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportsInternalModels.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Checks that the backend's values arrive in the two places that use them: the review
// configuration and the settings for sealing. The remote model is built directly, so no JSON
// decoding is involved.
TEST(RemoteSettings, GiveTheReviewConfigurationAndTheSealingSettings) {
    const auto link = *Foundation::URL::string("https://legal.example/terms");
    // Designated initializers must follow the order in which the fields are declared, so an added
    // field goes in at its declared place. The values that are checked differ from one another, so
    // two swapped fields would make a comparison fail.
    const Mivell::Augurel::MivellRemoteConfiguration remote{.softTriggersFactor = 8,
                                                            .hardTriggersFactor = 3,
                                                            .reviewMaxRequestsPerVersion = 2,
                                                            .reviewMinTimeBetweenRequests = 3600,
                                                            .reviewSkipSurvey = true,
                                                            .reviewShowNativePromptChance = 0.25,
                                                            .tosVersion = "1",
                                                            .tosURL = link,
                                                            .tosEffectiveDateString = "",
                                                            .pnVersion = "1",
                                                            .pnURL = link,
                                                            .tavloTecnicalEvents = {},
                                                            .tavloProfilingOnlyEvents = {},
                                                            .isTestFlight = false,
                                                            .isBaselineUser = false,
                                                            .experiments = {},
                                                            .minRequiredBuildVersion = {},
                                                            .encryptionAlgorithm = "RSA2048PKCS1",
                                                            .encryptionKeyID = "k1",
                                                            .encryptionPublicKey = "key",
                                                            .skanStrategy = {}};
    // The numbers 8, 3, 2 and 3600 come back unchanged because they already lie within the ranges
    // the policy accepts, and the survey flag and the chance keep their places after them.
    EXPECT_EQ(Mivell::Review::configuration(remote), (Mivell::ReviewState::Configuration{8, 3, 2, 3600, true, 0.25}));
    const auto sealing = Mivell::Models::Authentication::Encryption::from(remote);
    // Ties references to the three fields on each side and compares them in order, without needing
    // an equality operator on the settings type. A mismatch in one of them fails the whole line.
    EXPECT_EQ(std::tie(sealing.algorithm, sealing.keyID, sealing.publicKey),
              std::tie(remote.encryptionAlgorithm, remote.encryptionKeyID, remote.encryptionPublicKey));
}

} // namespace
