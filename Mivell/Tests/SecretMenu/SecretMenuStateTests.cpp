/*
 * Checks what the secret menu keeps in its state and how its basic actions change it. The first
 * tests encode and decode the state slice the way the framework state does, including slices that
 * cannot be read. The next one looks at symbols and item appearances without a store. The last
 * group uses the fixture's store to run toggles, titles and actions through Execute, and ends with
 * an updater on a foreign state and the coding of experiment records.
 */
#include "Mivell/Sources/Common/State/MivellState.hpp"
#include "Mivell/Tests/SecretMenu/SecretMenuTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

using namespace SecretMenuTests;
using Mivell::SecretMenuState;
using Endpoint = SecretMenuState::AugurelBackendEndpoint;
using namespace Mivell::Models::SecretMenu;

namespace {

// Expected and actual text are both parsed before they are compared, so spacing and line breaks do
// not matter. The text has to be valid JSON, since the result is dereferenced unchecked.
Foundation::AnyJSON json(const std::string& text) { return *Foundation::JSONSerialization::jsonObject(text); }

Foundation::AnyJSON encoded(const SecretMenuState& state) {
    return json(*Foundation::JSONEncoder().encodeToString(state));
}

// The slice as the framework state reads it: a slice that does not decode is the default.
SecretMenuState readThroughFramework(const std::string& sliceJSON) {
    struct Holder {
        Mivell::DecodableDefault::Wrapper<SecretMenuState::DefaultSource> secretMenu;
        static Foundation::Decoded<Holder> decode(const Foundation::Decoder& decoder) {
            auto container = decoder.container();
            if (!container) return tl::unexpected(std::move(container.error()));
            auto slice = Mivell::DecodableDefault::decode<SecretMenuState::DefaultSource>(*container, "secretMenu");
            if (!slice) return tl::unexpected(std::move(slice.error()));
            return Holder{std::move(*slice)};
        }
    };
    // The slice text is pasted in as the value of "secretMenu", so it has to be a complete JSON
    // value. If the holder fails, the expectation has already marked the test as failed before the
    // default is returned.
    auto holder = Foundation::JSONDecoder().decode<Holder>(R"({"secretMenu":)" + sliceJSON + "}");
    EXPECT_TRUE(holder);
    return holder ? holder->secretMenu.wrappedValue : SecretMenuState();
}

} // namespace

TEST(SecretMenuState, StoresOnlyTheSwitchesWithTheirKeys) {
    SecretMenuState state;
    // Both flags belong to the running session. They are set to true here so that the comparison
    // would show them if they were ever written out.
    state.isShowingSecretMenu = true;
    state.experimentsChanged = true;
    EXPECT_EQ(encoded(state), json(R"({"isFABPinned": false, "isAnalyticsLoggerEnabled": false,
        "augurelBackendEndpoint": "production", "mercantaEndpoint": {"type": "production"}})"));

    // customBackendURL is written only when it is set: the first text above has no such key, this
    // one does.
    state.isFABPinned = true;
    state.augurelBackendEndpoint = Endpoint::custom;
    state.customBackendURL = Foundation::URL::string("https://backend.example.test");
    state.mercantaEndpoint = SecretMenuState::MercantaEndpoint::development("x");
    EXPECT_EQ(encoded(state), json(R"({"isFABPinned": true, "isAnalyticsLoggerEnabled": false,
        "augurelBackendEndpoint": "custom", "customBackendURL": "https://backend.example.test",
        "mercantaEndpoint": {"type": "development", "tag": "x"}})"));

    const auto back = readThroughFramework(*Foundation::JSONEncoder().encodeToString(state));
    SecretMenuState expected = state;
    // Flags that are not stored come back as false, so the expected state differs from the written
    // one in exactly these two fields.
    expected.isShowingSecretMenu = false;
    expected.experimentsChanged = false;
    EXPECT_EQ(back, expected);
}

// One bad or missing field discards the whole slice. Each slice also holds values that differ from
// the default, such as the analytics logger being on, so keeping the good fields would make the
// comparison fail.
TEST(SecretMenuState, ADamagedSliceReadsAsTheDefault) {
    struct Case {
        const char* name;
        const char* slice;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"unknown backend endpoint",
              R"({"isFABPinned": true, "isAnalyticsLoggerEnabled": true, "augurelBackendEndpoint": "qa", "mercantaEndpoint": {"type": "production"}})"},
             {"development without a tag",
              R"({"isFABPinned": true, "isAnalyticsLoggerEnabled": true, "augurelBackendEndpoint": "staging", "mercantaEndpoint": {"type": "development"}})"},
             {"unknown content endpoint",
              R"({"isFABPinned": true, "isAnalyticsLoggerEnabled": true, "augurelBackendEndpoint": "staging", "mercantaEndpoint": {"type": "beta"}})"},
             {"missing pin", R"({"isAnalyticsLoggerEnabled": true, "augurelBackendEndpoint": "staging", "mercantaEndpoint": {"type": "production"}})"},
         }) {
        EXPECT_EQ(readThroughFramework(c.slice), SecretMenuState()) << c.name;
    }
    // The counterpart: a tag next to "production" is no damage. It is dropped, and the other
    // fields are kept as they were written.
    const auto production = readThroughFramework(
        R"({"isFABPinned": true, "isAnalyticsLoggerEnabled": false, "augurelBackendEndpoint": "preProduction", "mercantaEndpoint": {"type": "production", "tag": "ignored"}})");
    EXPECT_TRUE(production.isFABPinned);
    EXPECT_EQ(production.augurelBackendEndpoint, Endpoint::preProduction);
    EXPECT_EQ(production.mercantaEndpoint, SecretMenuState::MercantaEndpoint::production());
}

TEST(SecretMenuItemModel, SymbolsAndAppearances) {
    EXPECT_EQ(Emoji::custom("\U0001F469\u200D\U0001F4BB").text(), "\U0001F469\u200D\U0001F4BB");
    // Two names may share one symbol, so a symbol cannot be mapped back to a single name.
    EXPECT_EQ(Emoji::named(Emoji::Named::notification).text(), Emoji::named(Emoji::Named::userNotification).text());
    EXPECT_EQ(Emoji::named(Emoji::Named::legal).text(), "\U0001F469\u200D\u2696");
    EXPECT_EQ(Emoji::named(Emoji::Named::analytics).text(), "\U0001F6CE");

    const auto section = Item::section("Universal", [] { return ItemList{}; });
    // A section made from a bare title still has its emoji and subtitle providers. They can be
    // called and return nothing, so callers need not check for them first.
    EXPECT_FALSE(section.ui().emojiProvider());
    EXPECT_FALSE(section.ui().subtitleProvider());
    EXPECT_EQ(section.ui().titleProvider(), "Universal");
    Item::RadioGroup group;
    group.ui = ItemAppearance::titled("Group", "sub");
    // ui() reaches the appearance of whichever kind the item holds, here a radio group that was
    // put together field by field.
    EXPECT_EQ(Item{group}.ui().subtitleProvider(), "sub");
}

// Adds nothing to the fixture; it gives the store-backed tests a suite name of their own.
class SecretMenuActions : public SecretMenuFixture {};

TEST_F(SecretMenuActions, AStateToggleFlipsTheAppStateBool) {
    auto store = makeStore();
    const auto row = Item::stateToggle<AppState>(ItemAppearance::titled("Debug banner"), true, &AppState::showDebugBanner);
    const auto& toggle = *row.as<Item::Toggle>();
    EXPECT_FALSE(toggle.currentValue(*store->getState()));
    // The toggle reads its value from the state it is given, so the new value shows only when
    // getState is called again after the action has settled.
    ASSERT_TRUE(settled(store->dispatch(Mivell::SecretMenu::Execute(toggle.action))));
    EXPECT_TRUE(toggle.currentValue(*store->getState()));
    EXPECT_TRUE(store->getState()->showDebugBanner);
}

TEST_F(SecretMenuActions, TitleLeavesOutWhatIsMissing) {
    auto store = makeStore();
    struct Case {
        std::optional<std::string> version, build;
        const char* title;
    };
    // A missing part takes its separator with it: version and build give "1.0 - 7 - Zave", a
    // version alone "4.2.0 - Zave", and neither just "Zave".
    for (const auto& c : std::initializer_list<Case>{{"1.0", "7", "1.0 - 7 - Zave"}, {"4.2.0", {}, "4.2.0 - Zave"}, {{}, {}, "Zave"}}) {
        manager->services->shortVersion = [v = c.version] { return v; };
        manager->services->buildNumber = [b = c.build] { return b; };
        auto title = settled(store->dispatch(Mivell::SecretMenu::FetchSMTitle()));
        ASSERT_TRUE(title);
        EXPECT_EQ(*title, c.title);
    }
}

TEST_F(SecretMenuActions, ExecuteStopsAtAFailedActionAndShowsNoAlert) {
    auto store = makeStore();
    struct Failing final : Mivell::MivellSideEffect<void> {
        tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override {
            return tl::unexpected(Foundation::Error("Test", 7, "refused"));
        }
    };
    // The alert passed along is meant for after the action. Since the action fails, Execute
    // returns its error, code 7, and the alert is never presented.
    auto failed = settled(store->dispatch(Mivell::SecretMenu::Execute(ActionKind::dispatch(Failing()),
                                                                         Mivell::SecretMenuAlert::info("After", ""))));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code(), 7);
    EXPECT_TRUE(alerts->shown().empty());

    int ran = 0;
    ASSERT_TRUE(settled(store->dispatch(Mivell::SecretMenu::Execute(ActionKind::perform([&] { ++ran; }),
                                                                       Mivell::SecretMenuAlert::info("After", "")))));
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(alerts->shown().size(), 1u);
    EXPECT_EQ(alerts->shown().front().title, "After");

    std::optional<Foundation::Error> thrown;
    // A closure action gets the failure back from dispatch as a value. The closure returns
    // nothing, so Execute itself still succeeds, and handling the error is left to the closure.
    ASSERT_TRUE(settled(store->dispatch(Mivell::SecretMenu::Execute(ActionKind::dispatchClosure([&](const DispatchAndWait& dispatch) {
        auto done = dispatch(std::make_shared<const Failing>());
        if (!done) thrown = done.error();
    })))));
    ASSERT_TRUE(thrown);
    EXPECT_EQ(thrown->localizedDescription(), "refused");
}

// The updater is written for AppState but may be handed any state. If the type does not match, it
// has to return the state it was given and not touch it.
TEST_F(SecretMenuActions, AppStateUpdaterLeavesAStoreOfAnotherTypeAlone) {
    struct Other : Vornic::State {
        bool flag = false;
    };
    Vornic::AnyState state = std::make_shared<Other>();
    const Mivell::SecretMenu::UpdateAppStateAtPathWithValue<AppState, bool> flip(&AppState::showDebugBanner,
                                                                                 [](const bool& b) { return !b; });
    EXPECT_EQ(flip.updatedState(state), state);
}

TEST_F(SecretMenuActions, ExperimentRecordsCodeWithTheirKeys) {
    // Covers both directions: decoding gives the expected record, and encoding it again gives the
    // same keys, such as min_build_number. The last text lacks "countries", which is required, so
    // it must fail and not decode to an empty list.
    const auto text = R"({"name": "a", "description": "b", "min_build_number": 10, "countries": ["IT"], "segments": [{"name": "s", "weight": 0.5}]})";
    auto decoded = Foundation::JSONDecoder().decode<Experiment>(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (Experiment{"a", "b", 10, {"IT"}, {{"s", 0.5}}}));
    EXPECT_EQ(json(*Foundation::JSONEncoder().encodeToString(*decoded)), json(text));
    EXPECT_FALSE(Foundation::JSONDecoder().decode<Experiment>(
        R"({"name": "a", "description": "b", "min_build_number": 10, "segments": []})"));
}
