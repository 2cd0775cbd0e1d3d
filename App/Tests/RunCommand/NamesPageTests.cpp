// Names as people type them in the chat: one in Arabic and one in Hebrew
// (their own scripts, written right to left) and one longer than the chat
// keeps. Each goes through the onboarding to home, the profile's header and
// About You, where it stands whole.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

using namespace PageRoads;

namespace {

// The name field shows spaces as no-break spaces, and keeps them.
std::string withNoBreakSpaces(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ') out += "\u00A0";
        else out += c;
    }
    return out;
}

struct TypedName {
    std::string road;
    std::string typed;
    // What the chat keeps of it: at most 30 characters.
    std::string kept;
};

class NamesPage : public PageRoad {
protected:
    void walk(const TypedName& name) {
        LaunchScript script(home, /*fresh=*/true);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted(""));
        const std::string kept = withNoBreakSpaces(name.kept);
        answerTheChat(name.typed, name.road, {}, kept == name.typed ? std::string() : kept);
        ASSERT_FALSE(HasFailure()) << "the onboarding reached the tab bar";
        page.save(name.road, "home");

        ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou"));
        const auto header = page.find(kept);
        ASSERT_TRUE(header) << "the profile's header shows the name";
        EXPECT_LT(header->bottom(), page.find("profile.aboutYou")->top()) << "in the header, above the rows";
        EXPECT_GE(header->left(), 0);
        EXPECT_LE(header->right(), 390) << "on the screen";
        page.save(name.road, "profile");

        ASSERT_TRUE(page.clickUntil("profile.aboutYou", "aboutYou.name"));
        const auto row = page.find("aboutYou.name"), shown = page.find(kept);
        ASSERT_TRUE(row);
        ASSERT_TRUE(shown) << "About You shows the name";
        EXPECT_GE(shown->y, row->top());
        EXPECT_LE(shown->y, row->bottom()) << "on the name's row";
        page.save(name.road, "about-you");
        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    }
};

TEST_F(NamesPage, AnArabicNameFromTheChatToTheProfile) {
    walk({"page-name-arabic", "ليلى", "ليلى"});
}

TEST_F(NamesPage, AHebrewNameFromTheChatToTheProfile) {
    walk({"page-name-hebrew", "נועה", "נועה"});
}

TEST_F(NamesPage, ALongNameIsKeptToThirtyCharactersAndShownWhole) {
    walk({"page-name-long", "Maximiliana Alexandrovna Konstantinopolskaya-Wolfeschlegelsteinhau",
          "Maximiliana Alexandrovna Konst"});
}

} // namespace
