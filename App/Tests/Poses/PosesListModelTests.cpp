/*
 * Builds the pose list's model from a resource container and a local state, with no screen
 * involved, and compares the rows it keeps and their order. The model tests go through
 * PosesListVM::make and read filteredPoses, cellVM and searchCellVM. The last two tests call
 * PoseSearch and the cell's attributedName directly, since the words that filter the list are also
 * the ones coloured in a row. Names hold accents and tabs in UTF-8, so expected ranges and marks
 * are counted in bytes, not in letters.
 */
#include "App/Tests/Poses/PoseFixtures.hpp"
#include "App/UI/Poses/PosesList/PoseSearch.hpp"
#include "App/UI/Poses/PosesList/PosesListVM.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Poses/PosesList/PosesListCell.hpp"

#include <gtest/gtest.h>

using Models::Level;
using PoseFixtures::local;
using PoseFixtures::pose;

namespace {

// Keeps the model's own order, so one comparison checks both which poses pass and how they are
// sorted.
std::vector<std::string> names(const PosesListVM& model) {
    std::vector<std::string> out;
    for (const auto& p : model.filteredPoses) out.push_back(p.appDefined.name);
    return out;
}

// Built once and shared by the tests, so a test that wants to change it must take a copy first.
// The poses are listed out of name order, which means an unsorted model would fail. Pose 5 points
// to a type and a position that no table holds, and pose 7 leaves both to the fixture's defaults.
const AppResourceContainer& sampleLibrary() {
    static const AppResourceContainer content = PoseFixtures::library({
        pose("1", "Warrior II", Level::intermediate, "t-standing", "p-front"),
        pose("2", "camel", Level::novice, "t-balance", "p-side"),
        pose("3", "Tree", Level::beginner, "t-balance", "p-front"),
        pose("4", "Crow", Level::advanced, "t-balance", "p-side"),
        pose("5", "Caf\xC3\xA9 stretch", Level::beginner, "t-unknown", "p-unknown"),
        pose("6", "Boat", Level::advanced, "t-standing", "p-side"),
        pose("7", "Tab\tpose", Level::beginner),
    });
    return content;
}

} // namespace

TEST(PosesListModel, FiltersByWordsLevelsTypesAndPositions) {
    struct Case {
        const char* label;
        PosesListLS state;
        std::vector<std::string> expected;
    };
    // Values of one kind are alternatives, while the kinds narrow each other. In the case with
    // everything at once, Boat and Crow are both advanced, lie on their side and contain an "o";
    // the type Balance then drops Boat and leaves Crow. Pose 5 passes any type or position
    // selection because its ids cannot be looked up, but levels and text still apply to it.
    const std::vector<Case> cases{
        {"nothing selected: every pose, by name", local(),
         {"Boat", "Caf\xC3\xA9 stretch", "Crow", "Tab\tpose", "Tree", "Warrior II", "camel"}},
        {"two words", local("war ii"), {"Warrior II"}},
        {"words in any order and any case", local("II WAR"), {"Warrior II"}},
        {"every word must occur", local("ii war x"), {}},
        {"spaces only filter nothing", local("   "),
         {"Boat", "Caf\xC3\xA9 stretch", "Crow", "Tab\tpose", "Tree", "Warrior II", "camel"}},
        {"runs of spaces separate words", local("  ree   t "), {"Tree"}},
        {"a tab stays inside the word", local("b\tp"), {"Tab\tpose"}},
        {"a tab is not a separator", local("tab\tboat"), {}},
        {"diacritics count: e does not find \xC3\xA9", local("caf" "e"), {}},
        {"the accented letter finds itself, upper case too", local("CAF\xC3\x89"), {"Caf\xC3\xA9 stretch"}},
        {"levels: any of them", local({}, {Level::beginner, Level::advanced}),
         {"Boat", "Caf\xC3\xA9 stretch", "Crow", "Tab\tpose", "Tree"}},
        {"levels and a type together", local({}, {Level::beginner, Level::advanced}, {Models::PoseType{"Balance"}}),
         {"Caf\xC3\xA9 stretch", "Crow", "Tree"}},
        {"a type id missing from the table passes", local({}, {}, {Models::PoseType{"Standing"}}),
         {"Boat", "Caf\xC3\xA9 stretch", "Tab\tpose", "Warrior II"}},
        {"positions, types, levels and text all at once",
         local("o", {Level::advanced}, {Models::PoseType{"Balance"}}, {Models::PosePosition{"Side"}}),
         {"Crow"}},
        {"a selected value no table holds drops the known ones", local({}, {}, {}, {Models::PosePosition{"Lying"}}),
         {"Caf\xC3\xA9 stretch"}},
    };
    // An EXPECT rather than an ASSERT, so a failing case prints its label and the remaining cases
    // still run.
    for (const auto& c : cases) EXPECT_EQ(names(PosesListVM::make(sampleLibrary(), c.state)), c.expected) << c.label;
}

TEST(PosesListModel, EmptyTablesFilterNothingOfTheirKind) {
    // A copy, because clearing a table must not reach the library the other tests share.
    AppResourceContainer content = sampleLibrary();
    content.poseTypes.clear();
    PosesListLS selection;
    selection.selectedTypes = {Models::PoseType{"Balance"}};
    // With no types in the table, the selected Balance excludes nothing and all seven poses stay.
    EXPECT_EQ(PosesListVM::make(content, selection).filteredPoses.size(), content.poses.size());
    auto model = PosesListVM::make(content, {});
    // Rows are in section 1. The size is cast to long before the subtraction, so an empty list
    // would give -1 instead of wrapping round to a huge index.
    auto last = model.cellVM({1, static_cast<long>(model.filteredPoses.size()) - 1});
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->type) << "no table entry: no type on the row";
}

TEST(PosesListModel, SortsByScalarValuesWithTheIdBreakingTies) {
    // Pose e spells its last letter as a plain e followed by a combining accent, while pose d has
    // the single composed letter. Compared byte by byte, e would come before d, because a plain e
    // is smaller than the first byte of the composed letter. The expected order has d first, so
    // the two spellings must count as equal and leave the id to decide.
    auto content = PoseFixtures::library({pose("b", "camel"), pose("z", "Warrior"), pose("c", "Same"),
                                          pose("a", "Same"), pose("d", "Sam\xC3\xA9"), pose("e", "Same\xCC\x81")});
    auto model = PosesListVM::make(content, {});
    std::vector<std::string> ids;
    for (const auto& p : model.filteredPoses) ids.push_back(p.id.rawValue);
    // "Warrior" < "camel" (upper case first); the decomposed é sorts with the composed one.
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "c", "d", "e", "z", "b"}));
    for (int run = 0; run < 3; ++run) {
        // The same six poses in exactly the reverse order.
        auto again = PoseFixtures::library({pose("e", "Same\xCC\x81"), pose("d", "Sam\xC3\xA9"), pose("a", "Same"),
                                            pose("c", "Same"), pose("z", "Warrior"), pose("b", "camel")});
        EXPECT_EQ(PosesListVM::make(again, {}).filteredPoses, model.filteredPoses) << "independent of table order";
    }
}

TEST(PosesListModel, CellModelsAndTheSearchCellModel) {
    // The variable hides the imported function of the same name, so the function has to be called
    // with its namespace. Of the sample poses, Tree alone passes: pose 5 gets through the level
    // and the type but does not contain "ree".
    PosesListLS local = PoseFixtures::local("ree", {Level::beginner}, {Models::PoseType{"Balance"}}, {}, true);
    auto state = PoseFixtures::stateWith(sampleLibrary());
    auto model = PosesListVM::make(&state, local);
    ASSERT_TRUE(model);
    EXPECT_FALSE(PosesListVM::make(nullptr, local)) << "no state, no model";
    ASSERT_EQ(names(*model), (std::vector<std::string>{"Tree"}));

    auto row = model->cellVM({1, 0});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Tree");
    EXPECT_EQ(row->type, Models::PoseType{"Balance"});
    EXPECT_EQ(row->position, Models::PosePosition{"Front"});
    EXPECT_EQ(row->level, Level::beginner);
    EXPECT_EQ(row->previewURL.absoluteString(), "https://127.0.0.1:9/poses/3.jpg");
    EXPECT_EQ(row->textFilter, std::optional<std::string>("ree"));
    EXPECT_EQ(row->selectedLevels, local.selectedLevels);
    // Last among the filtered rows, not among the seven poses of the library.
    EXPECT_TRUE(row->isLastCell);
    EXPECT_FALSE(model->cellVM({1, 1})) << "one past the end";
    EXPECT_FALSE(model->cellVM({1, -1}));

    // The values on offer come from the tables and not from the visible rows: Side is offered
    // although the one remaining pose is Front.
    auto search = model->searchCellVM();
    EXPECT_TRUE(search.areMoreFiltersShown);
    EXPECT_EQ(search.supportedLevels,
              (std::vector<Level>{Level::beginner, Level::novice, Level::intermediate, Level::advanced}));
    EXPECT_EQ(search.supportedPosesTypes, (std::vector<Models::PoseType>{{"Balance"}, {"Standing"}}));
    EXPECT_EQ(search.supportedPosesPositions, (std::vector<Models::PosePosition>{{"Front"}, {"Side"}}));
    EXPECT_EQ(search.selectedTypes, local.selectedTypes);
    EXPECT_TRUE(search.isAnyFilterApplied());
}

TEST(PoseSearch, WordsAndHighlightedRanges) {
    EXPECT_EQ(PoseSearch::searchWords(std::nullopt), std::vector<std::string>{});
    // A space is the one separator here; a tab or a line break stays inside its word. Spaces at
    // the ends and in runs produce no empty words.
    EXPECT_EQ(PoseSearch::searchWords(std::string("  a\tb  c\nd ")), (std::vector<std::string>{"a\tb", "c\nd"}));

    struct Case {
        const char* name;
        const char* word;
        std::optional<PoseSearch::ByteRange> range;
    };
    // A range is a start and a length in bytes of the name, not of the word: the five-byte
    // composed spelling of "café" covers six bytes of the decomposed name. In "Warrior II" the
    // second word starts after seven letters and a space, hence {8, 2}. Some literals are split in
    // two because a hex escape would otherwise swallow a following letter such as e or B as
    // another digit.
    const std::vector<Case> cases{
        {"Warrior II", "war", PoseSearch::ByteRange{0, 3}},
        {"Warrior II", "ii", PoseSearch::ByteRange{8, 2}},
        {"Warrior II", "ior", PoseSearch::ByteRange{4, 3}},
        {"Warrior II", "i", PoseSearch::ByteRange{4, 1}},  // the first occurrence only
        {"Caf\xC3\xA9", "\xC3\x89", PoseSearch::ByteRange{3, 2}},
        {"Caf\xC3\xA9", "e", std::nullopt},
        {"Cafe\xCC\x81", "cafe", std::nullopt},  // the e carries a combining accent
        {"Cafe\xCC\x81", "caf\xC3\xA9", PoseSearch::ByteRange{0, 6}},
        {"Stra\xC3\x9F" "e", "STRASSE", PoseSearch::ByteRange{0, 7}},
        {"\xEF\xBC\xA1" "B", "A", std::nullopt},  // a full-width A is not an A
    };
    for (const auto& c : cases) EXPECT_EQ(PoseSearch::firstRange(c.name, c.word), c.range) << c.name << " / " << c.word;
}

TEST(PoseSearch, ARowColoursTheFirstOccurrenceOfEachWord) {
    const auto orange = Components::styleColor("FFA74C");
    // Which bytes of the name are orange.
    auto highlighted = [&](const std::string& name, const char* text) {
        // One mark per byte of the name, so a two-byte letter gives two marks.
        const auto attributed = PosesListCell::attributedName(name, std::string(text));
        std::string marks;
        for (std::size_t i = 0; i < name.size(); ++i)
            marks += attributed.attributesAt(i).foregroundColor == orange ? '^' : '.';
        return marks;
    };
    EXPECT_EQ(highlighted("Warrior II", "war ii"), "^^^.....^^");
    // The order of the words does not matter, and the r between the two matches stays plain.
    EXPECT_EQ(highlighted("Warrior II", "ior war"), "^^^.^^^...");
    EXPECT_EQ(highlighted("Warrior II", "x"), "..........") << "a word that is not there colours nothing";
    EXPECT_EQ(highlighted("Caf\xC3\xA9", "\xC3\xA9"), "...^^");
    EXPECT_EQ(PosesListCell::attributedName("Tree", std::nullopt).string(), "Tree");
}
