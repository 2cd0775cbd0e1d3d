/*
 * Keeps the framework's sub-slices as members and serves them two ways: typed, for code that knows
 * SS and Container, and through the InternalMivellState virtuals, for code that does not. The
 * erased setters cast back to the typed form and stop the program on a mismatch. Encoding gives up
 * at the first error, while decoding starts from a default slice and overwrites only what it can
 * read. A new persisted field has to be added by hand to the key list, encode, decode, equality
 * and reflection, since nothing ties them together.
 */
#pragma once

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Common/State/SubSliceRecovery.hpp"
#include "Mivell/Sources/Common/Utilities/DecodableDefault.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"

#include <array>
#include <memory>
#include <string_view>

namespace Mivell {

// The persisted keys of the framework slice, in key order.
inline constexpr std::array<std::string_view, 11> mivellStateCodingKeys{
    "authentication", "analytics", "experiments", "legal", "secretMenu", "remoteConfiguration",
    "remoteContents", "review", "userNotification", "augurelRequestsState", "marketing"};

// Everything the framework remembers, one sub-slice per component, inside the
// app's root state. SS is the app's remote-settings type, Container its typed
// resource container (held copy-on-write: copying the slice shares it).
//
// Coded as an object under the eleven keys above; the set-up slice, the recipe
// providers and the forced-update state are never written and start from their
// initial values. Reading is forgiving so that a damaged framework slice never
// costs the user the rest of the stored state: a sub-slice that is missing,
// null or unreadable takes its initial value (and is reported to
// SubSliceRecovery, except the two defaulted wrappers and the remote
// configuration, whose defaults are their normal reading). Only a slice that
// is not an object at all fails.
template <class SS, class Container>
class MivellState final : public InternalMivellState {
public:
    using SecretMenuWrapper = DecodableDefault::Wrapper<SecretMenuState::DefaultSource>;
    using MarketingWrapper = DecodableDefault::Wrapper<MarketingState::DefaultSource>;

    // Also the starting point of decode, so the members' own defaults decide what a missing
    // sub-slice looks like.
    MivellState() = default;

    // In these pairs the mutable overload hands out the member itself: a change takes effect at
    // once, with no setter or check between.
    const AppSetupState& appSetup() const override { return appSetup_; }
    AppSetupState& appSetup() override { return appSetup_; }
    const AnalyticsState& analytics() const override { return analytics_; }
    AnalyticsState& analytics() override { return analytics_; }
    const AuthenticationState& authentication() const override { return authentication_; }
    AuthenticationState& authentication() override { return authentication_; }
    const ExperimentsState& experiments() const override { return experiments_; }
    ExperimentsState& experiments() override { return experiments_; }
    const LegalState& legal() const override { return legal_; }
    LegalState& legal() override { return legal_; }
    const ReviewState& review() const override { return review_; }
    ReviewState& review() override { return review_; }
    const UserNotificationState& userNotification() const override { return userNotification_; }
    UserNotificationState& userNotification() override { return userNotification_; }
    const RecipeProviders& recipeProvider() const override { return recipeProvider_; }
    RecipeProviders& recipeProvider() override { return recipeProvider_; }
    // Callers see the plain value; the wrapper matters only to coding, where it brings the default
    // for a missing key.
    const SecretMenuState& secretMenu() const override { return secretMenu_.wrappedValue; }
    SecretMenuState& secretMenu() override { return secretMenu_.wrappedValue; }
    const ForceUpdaterState& forceUpdaterState() const override { return forceUpdaterState_; }
    ForceUpdaterState& forceUpdaterState() override { return forceUpdaterState_; }
    const AugurelRequestsState& augurelRequestsState() const override { return augurelRequestsState_; }
    AugurelRequestsState& augurelRequestsState() override { return augurelRequestsState_; }
    const MarketingState& marketing() const override { return marketing_.wrappedValue; }
    MarketingState& marketing() override { return marketing_.wrappedValue; }

    // The typed way in, for callers that know SS and Container; no cast is needed and no mismatch
    // can occur.
    const RemoteConfigurations<SS>& remoteConfiguration() const { return remoteConfiguration_; }
    RemoteConfigurations<SS>& remoteConfiguration() { return remoteConfiguration_; }
    const RemoteContentsState<Container>& remoteContents() const { return *remoteContents_; }
    // Copies the contents first when another copy of the slice still shares them.
    RemoteContentsState<Container>& remoteContents() { return remoteContents_.mutate(); }

    const AnyRemoteConfigurations& anyRemoteConfiguration() const override { return remoteConfiguration_; }
    // The cast comes before the assignment, so a value made for another settings type never
    // touches the stored one. The fatal call must not return, as `typed` is null there.
    void setAnyRemoteConfiguration(const AnyRemoteConfigurations& newValue) override {
        const auto* typed = dynamic_cast<const RemoteConfigurations<SS>*>(&newValue);
        if (!typed)
            Logger::fatal("The newValue is not of type " + Foundation::typeName<RemoteConfigurations<SS>>(),
                          Logger::MivellCategory::generic);
        remoteConfiguration_ = *typed;
    }
    const AnyRemoteContents& anyRemoteContents() const override { return *remoteContents_; }
    void setAnyRemoteContents(const AnyRemoteContents& newValue) override {
        const auto* typed = dynamic_cast<const RemoteContentsState<Container>*>(&newValue);
        if (!typed)
            Logger::fatal("The newValue is not of type " + Foundation::typeName<RemoteContentsState<Container>>(),
                          Logger::MivellCategory::generic);
        // Assigned whole instead of through remoteContents(), whose mutate() would first copy
        // shared contents only to have them overwritten.
        remoteContents_ = *typed;
    }
    // Chosen when the caller passes a temporary or uses std::move. The contents are moved out, so
    // the caller must not rely on what `newValue` holds afterwards.
    void setAnyRemoteContents(AnyRemoteContents&& newValue) override {
        auto* typed = dynamic_cast<RemoteContentsState<Container>*>(&newValue);
        if (!typed)
            Logger::fatal("The newValue is not of type " + Foundation::typeName<RemoteContentsState<Container>>(),
                          Logger::MivellCategory::generic);
        remoteContents_ = std::move(*typed);
    }

    // Gives the copy both template types although the caller sees only the base class. The remote
    // contents stay shared with the original until one side changes them through remoteContents().
    std::unique_ptr<AnyMivellState> clone() const override { return std::make_unique<MivellState>(*this); }

    // Every field but the recipe providers.
    friend bool operator==(const MivellState& a, const MivellState& b) {
        // Two slices that differ only in their recipe providers count as equal, so a comparison of
        // states does not notice a change of provider.
        return a.appSetup_ == b.appSetup_ && a.analytics_ == b.analytics_ && a.authentication_ == b.authentication_ &&
               a.experiments_ == b.experiments_ && a.legal_ == b.legal_ &&
               a.remoteConfiguration_ == b.remoteConfiguration_ && a.review_ == b.review_ &&
               a.userNotification_ == b.userNotification_ && a.remoteContents_ == b.remoteContents_ &&
               a.secretMenu_ == b.secretMenu_ && a.forceUpdaterState_ == b.forceUpdaterState_ &&
               a.augurelRequestsState_ == b.augurelRequestsState_ && a.marketing_ == b.marketing_;
    }

    // Every field, the wrappers by the value they hold.
    void reflectFields(ReflectedFields& fields) const {
        // Lists fourteen fields against the eleven persisted keys: the set-up slice, the recipe
        // providers and the forced-update state show up here although they are never stored.
        fields.add("appSetup", appSetup_);
        fields.add("analytics", analytics_);
        fields.add("authentication", authentication_);
        fields.add("experiments", experiments_);
        fields.add("legal", legal_);
        fields.add("remoteConfiguration", remoteConfiguration_);
        fields.add("review", review_);
        fields.add("userNotification", userNotification_);
        fields.add("recipeProvider", recipeProvider_);
        fields.add("remoteContents", *remoteContents_);
        fields.add("secretMenu", secretMenu_.wrappedValue);
        fields.add("forceUpdaterState", forceUpdaterState_);
        fields.add("augurelRequestsState", augurelRequestsState_);
        fields.add("marketing", marketing_.wrappedValue);
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto c = encoder.container();
        // Each step returns its error at once, so after a failure the container may hold the
        // earlier keys and lacks the later ones; the result must be checked before the output is
        // used. The key strings have to match those in decode, or the value is written but never
        // read back.
        if (auto r = c.encode("authentication", authentication_); !r) return r;
        if (auto r = c.encode("analytics", analytics_); !r) return r;
        if (auto r = c.encode("experiments", experiments_); !r) return r;
        if (auto r = c.encode("legal", legal_); !r) return r;
        if (auto r = c.encode("secretMenu", secretMenu_); !r) return r;
        if (auto r = c.encode("remoteConfiguration", remoteConfiguration_); !r) return r;
        // Dereferenced so that the contents themselves are written; the sharing is a matter of
        // memory and leaves no trace in the stored form.
        if (auto r = c.encode("remoteContents", *remoteContents_); !r) return r;
        if (auto r = c.encode("review", review_); !r) return r;
        if (auto r = c.encode("userNotification", userNotification_); !r) return r;
        if (auto r = c.encode("augurelRequestsState", augurelRequestsState_); !r) return r;
        return c.encode("marketing", marketing_);
    }

    // Reads each sub-slice on its own, so one bad key does not affect the others. For an object
    // that holds only a readable "legal", that field is taken, the other seven readOrKeep calls
    // each report their key, and the two wrappers and the remote configuration take their defaults
    // without a report.
    static Foundation::Decoded<MivellState> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        // The only failing exit: past this point a result is returned whatever the keys hold.
        if (!container) return tl::unexpected(std::move(container.error()));
        const Foundation::KeyedDecodingContainer& c = *container;
        MivellState state;
        readOrKeep(c, "authentication", state.authentication_);
        readOrKeep(c, "analytics", state.analytics_);
        readOrKeep(c, "experiments", state.experiments_);
        readOrKeep(c, "legal", state.legal_);
        // Bypasses readOrKeep, since a missing key is ordinary here and should not be reported as
        // a recovery. If an error does come back, the initial value stays.
        if (auto secretMenu = DecodableDefault::decode<SecretMenuState::DefaultSource>(c, "secretMenu"))
            state.secretMenu_ = std::move(*secretMenu);
        // Read into a local because readOrKeep needs a plain reference and the member is a
        // copy-on-write holder. The returned flag decides whether it is stored; on failure the
        // holder keeps its initial contents.
        RemoteContentsState<Container> remoteContents;
        if (readOrKeep(c, "remoteContents", remoteContents)) state.remoteContents_ = std::move(remoteContents);
        readOrKeep(c, "review", state.review_);
        readOrKeep(c, "userNotification", state.userNotification_);
        readOrKeep(c, "augurelRequestsState", state.augurelRequestsState_);
        if (auto marketing = DecodableDefault::decode<MarketingState::DefaultSource>(c, "marketing"))
            state.marketing_ = std::move(*marketing);
        // An error is dropped here without a report, and the default configuration stays in place.
        if (auto configuration = c.decode<RemoteConfigurations<SS>>("remoteConfiguration"))
            state.remoteConfiguration_ = std::move(*configuration);
        return state;
    }

private:
    // Reads the key into `field`; on failure keeps the initial value, reports
    // the key and gives false.
    template <class T>
    static bool readOrKeep(const Foundation::KeyedDecodingContainer& container, std::string_view key, T& field) {
        // Decodes into a separate value, with T taken from the field's type, and moves it over
        // only on success, so a half-read value never reaches the field.
        auto value = container.decode<T>(key);
        if (!value) {
            SubSliceRecovery::report(key, value.error());
            return false;
        }
        field = std::move(*value);
        return true;
    }

    AppSetupState appSetup_;
    AnalyticsState analytics_;
    AuthenticationState authentication_;
    ExperimentsState experiments_;
    LegalState legal_;
    RemoteConfigurations<SS> remoteConfiguration_;
    ReviewState review_;
    UserNotificationState userNotification_;
    // Takes no part in coding or equality, yet is copied by clone() and shown by reflectFields.
    RecipeProviders recipeProvider_;
    // Read with `*` and changed through mutate(), which separates this copy from the others that
    // share the contents.
    Vornic::CopyOnWrite<RemoteContentsState<Container>> remoteContents_;
    SecretMenuWrapper secretMenu_;
    ForceUpdaterState forceUpdaterState_;
    AugurelRequestsState augurelRequestsState_;
    MarketingWrapper marketing_;
};

} // namespace Mivell
