/*
 * Checks how a reflected state becomes the rows of a browsable menu: their titles, order,
 * subtitles and sub-menus. Sample records list their fields through reflectFields,
 * stateBrowserItems turns the reflection into items, and the helpers reduce those items to title
 * and subtitle pairs that can be compared. Nested values are reached by finding a row by title and
 * opening it, which builds the rows of the next level. The last test presents the same sample in
 * the emulated app, compares a picture, and then browses the state of the store.
 */
#include "Mivell/Sources/Components/SecretMenu/Screens/StateBrowser.hpp"
#include "Mivell/Tests/SecretMenuScreens/SecretMenuScreensSupport.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <filesystem>

using namespace SecretMenuScreensTests;
using namespace Mivell::Models::SecretMenu;

namespace StateBrowserSample {

// An enumeration that names its cases.
enum class Mood { calm, busy };
// Lives in the enumeration's own namespace, where argument-dependent lookup finds it; that
// namespace also appears in the expected subtitle, "StateBrowserSample.Mood.busy".
std::string_view toString(Mood mood) { return mood == Mood::calm ? "calm" : "busy"; }

// A value with a row of its own.
struct Badge : Mivell::SecretMenuItemAware {
    std::string text;
    explicit Badge(std::string text) : text(std::move(text)) {}
    // The label comes from the browser with its marks already added, so an optional field called
    // maybeBadge gives the title "badge maybeBadge?".
    Item secretMenuItem(const std::string& label) const override {
        return Item::text(ItemAppearance::titled("badge " + label, text));
    }
};

} // namespace StateBrowserSample

namespace {

// Has no toString, so its row falls back to the type name and the number of the case: high is the
// second case and shows as "Level(1)".
enum class Level { low, high };

// A record whose one field is rawValue is shown as that value, not as a sub-menu: Count{7} reads
// "7", and as a map key Count{2} gives "byCount[2]".
struct Count {
    int rawValue = 0;
    // Needed for the map keyed by Count, which orders its keys with it.
    friend auto operator<=>(const Count&, const Count&) = default;
    void reflectFields(Mivell::ReflectedFields& fields) const { fields.add("rawValue", rawValue); }
};

struct Profile {
    std::string name;
    int age = 0;
    void reflectFields(Mivell::ReflectedFields& fields) const {
        fields.add("name", name);
        fields.add("age", age);
    }
};

// A sample app state: fields in declaration order, out of title order.
struct Sample {
    std::string b = "hello";
    int A = 3;
    // A plain field keeps its leading underscore in the title, unlike the LateInit fields below.
    bool _c = true;
    std::optional<std::string> nickname;
    std::optional<Profile> profile = Profile{"Ada", 36};
    // Left unset on purpose: the row reads "NOT_SET". A LateInit field loses its underscore and
    // gains a prefix, so this one is titled "@LateInit user".
    Mornel::LateInit<Profile> _user;
    Mornel::LateInit<std::string> _token = "abc";
    Count count{7};
    Level level = Level::high;
    std::vector<int> emptyList;
    std::map<std::string, int> emptyMap;
    std::set<int> emptySet;
    std::vector<Profile> people{{"Bo", 1}, {"Cy", 2}};
    std::map<std::string, double> scores{{"hello", 1.5}};
    std::set<std::string> tags{"x"};
    // 1709251200 is midnight UTC on 1 March 2024; the remaining 45000 seconds are 12 hours 30
    // minutes, hence "2024-03-01T12:30:00Z" below.
    Foundation::Date since = Foundation::Date::timeIntervalSince1970(1709296200);
    Foundation::URL site = *Foundation::URL::string("https://example.com/a");

    void reflectFields(Mivell::ReflectedFields& fields) const {
        fields.add("b", b);
        fields.add("A", A);
        fields.add("_c", _c);
        fields.add("nickname", nickname);
        fields.add("profile", profile);
        fields.add("_user", _user);
        fields.add("_token", _token);
        fields.add("count", count);
        fields.add("level", level);
        fields.add("emptyList", emptyList);
        fields.add("emptyMap", emptyMap);
        fields.add("emptySet", emptySet);
        fields.add("people", people);
        fields.add("scores", scores);
        fields.add("tags", tags);
        fields.add("since", since);
        fields.add("site", site);
    }
};

struct Row {
    std::string title;
    std::string subtitle;  // "menu" for a sub-menu
    friend bool operator==(const Row&, const Row&) = default;
    // GoogleTest finds this by name and uses it to print rows when a comparison fails.
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.title << " = " << row.subtitle; }
};

// Reduces items to comparable rows. A menu is marked "menu" without reading its subtitle; a
// missing provider and a provider without a value both give an empty subtitle. An item that is
// neither menu nor text, or that has an emoji, fails the test here.
std::vector<Row> shown(const ItemList& items) {
    std::vector<Row> rows;
    for (const auto& item : items) {
        const auto& ui = item.ui();
        std::string subtitle = item.as<Item::Menu>() ? "menu" : ui.subtitleProvider ? ui.subtitleProvider().value_or("") : "";
        EXPECT_TRUE(item.as<Item::Menu>() || item.as<Item::Text>()) << ui.titleProvider();
        EXPECT_FALSE(ui.emojiProvider && ui.emojiProvider()) << ui.titleProvider();
        rows.push_back({ui.titleProvider(), subtitle});
    }
    return rows;
}

const Item& titled(const ItemList& items, const std::string& title) {
    for (const auto& item : items)
        if (item.ui().titleProvider() == title) return item;
    ADD_FAILURE() << "no row " << title;
    static const Item none = Item::text(ItemAppearance::titled("none"));
    return none;
}

// The first call on items() fetches the builder and the second runs it, so each opening lists the
// rows anew. A row that is no menu fails the test and gives an empty list.
ItemList open(const Item& item) {
    const auto* menu = item.as<Item::Menu>();
    EXPECT_TRUE(menu);
    return menu ? menu->items()() : ItemList();
}

TEST(StateBrowser, ListsTheSampleStateSortedWithCollectionOptionalAndLateLabels) {
    const ItemList first = Mivell::stateBrowserItems(Mivell::reflect(Sample()));
    // The order follows the finished titles by character code: "@" comes before "A", then "_",
    // then the small letters. That is why the LateInit rows lead although their field names start
    // with an underscore.
    EXPECT_EQ(shown(first), (std::vector<Row>{
                                {"@LateInit token", "abc"},
                                {"@LateInit user", "NOT_SET"},
                                {"A", "3"},
                                {"_c", "true"},
                                {"b", "hello"},
                                {"count", "7"},
                                {"emptyList", "[]"},
                                {"emptyMap", "[:]"},
                                {"emptySet", "Set([])"},
                                {"level", "Level(1)"},
                                {"nickname?", "nil"},
                                {"people", "menu"},
                                {"profile?", "menu"},
                                {"scores", "menu"},
                                {"since", "2024-03-01T12:30:00Z"},
                                {"site", "https://example.com/a"},
                                {"tags", "menu"},
                            }));
    EXPECT_EQ(shown(open(titled(first, "profile?"))), (std::vector<Row>{{"age", "36"}, {"name", "Ada"}}));
    const ItemList people = open(titled(first, "people"));
    EXPECT_EQ(shown(people), (std::vector<Row>{{"people[0]", "menu"}, {"people[1]", "menu"}}));
    EXPECT_EQ(shown(open(people[1])), (std::vector<Row>{{"age", "2"}, {"name", "Cy"}}));
    EXPECT_EQ(shown(open(titled(first, "scores"))), (std::vector<Row>{{"scores[\"hello\"]", "1.5"}}));
    EXPECT_EQ(shown(open(titled(first, "tags"))), (std::vector<Row>{{"tags[]", "x"}}));
}

// A value with its own presentation is shown by it, wherever it sits; an
// enumeration that names its cases shows the case after its qualified type;
// a case with a payload is a text row, never a sub-menu.
struct Cases {
    StateBrowserSample::Mood mood = StateBrowserSample::Mood::busy;
    StateBrowserSample::Badge badge{"gold"};
    std::optional<StateBrowserSample::Badge> maybeBadge = StateBrowserSample::Badge("silver");
    // The row shows the type of the value held, "String", and not the text "x" itself.
    std::variant<int, std::string> either = std::string("x");
    std::map<Count, int> byCount{{Count{2}, 5}};

    void reflectFields(Mivell::ReflectedFields& fields) const {
        fields.add("mood", mood);
        fields.add("badge", badge);
        fields.add("maybeBadge", maybeBadge);
        fields.add("either", either);
        fields.add("byCount", byCount);
    }
};

TEST(StateBrowser, OwnPresentationsNamedCasesAndCasesWithPayloads) {
    const ItemList first = Mivell::stateBrowserItems(Mivell::reflect(Cases()));
    EXPECT_EQ(shown(first), (std::vector<Row>{{"badge badge", "gold"},
                                              {"badge maybeBadge?", "silver"},
                                              {"byCount", "menu"},
                                              {"either", "String"},
                                              {"mood", "StateBrowserSample.Mood.busy"}}));
    EXPECT_EQ(shown(open(titled(first, "byCount"))), (std::vector<Row>{{"byCount[2]", "5"}}));
}

TEST(StateBrowser, ASubMenuShowsTheValueAsItWasWhenItsRowWasBuilt) {
    Sample sample;
    const ItemList first = Mivell::stateBrowserItems(Mivell::reflect(sample));
    // Changed after the reflection was taken but before the sub-menu is opened, so the old name
    // can come just from the reflection.
    sample.profile->name = "Changed";
    const ItemList profile = open(titled(first, "profile?"));
    // Index 1 is the name, because "age" sorts before it.
    EXPECT_EQ(shown(profile)[1], (Row{"name", "Ada"}));
    // Each opening lists the rows again from that reflection.
    EXPECT_EQ(shown(open(titled(first, "profile?"))), shown(profile));
}

TEST(StateBrowserDeath, AStateThatIsNotARecordStopsTheProgram) {
    // A bare number has no fields to list, so the browser stops with this message instead of
    // giving an empty menu.
    EXPECT_DEATH(Mivell::stateBrowserItems(Mivell::reflect(3)), "The app state must be a struct");
}

class StateBrowserScreen : public ScreensFixture {};

TEST_F(StateBrowserScreen, StaffBrowseTheSampleStateAndTheStoreState) {
    manager->services->showMenu(AccessLevel::quillferner, "State",
                                [] { return Mivell::stateBrowserItems(Mivell::reflect(Sample())); });
    ASSERT_TRUE(until([&] {
        // Waits until the menu has finished its presentation and its top screen has a view; a
        // picture taken earlier could catch the transition.
        auto stack = menuStack();
        return stack && !stack->isBeingPresented() && stack->topViewController()->isViewLoaded();
    }));
    runner->advance(1);
    runner->layout();
    ScreenTestTools::expectPicture(*driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / "StateBrowser.png");

    // The store's own state: its framework slice opens as a sub-menu.
    const auto rows = Mivell::stateBrowserItems(*store->getState());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front().ui().titleProvider(), "mivell");
    EXPECT_FALSE(open(rows.front()).empty());
}

} // namespace
