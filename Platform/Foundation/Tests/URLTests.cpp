#include "Platform/Foundation/Values/URL.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unordered_set>

using Foundation::URL;

namespace {
std::string orNone(const std::optional<std::string>& value) { return value ? *value : "<none>"; }
} // namespace

TEST(URL, ReadsThePartsOfAURLText) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port; // -1: none
        const char* path;
        const char* query;
        const char* fragment;
    };
    for (auto c : std::initializer_list<Case>{
             {"https://api.example.com", "https", "api.example.com", -1, "", "<none>", "<none>"},
             {"https://api.example.com/", "https", "api.example.com", -1, "/", "<none>", "<none>"},
             {"https://api.example.com:8443/v1/items/?a=1&b=2#top", "https", "api.example.com", 8443, "/v1/items",
              "a=1&b=2", "top"},
             {"HTTPS://Example.com/A%20B", "HTTPS", "Example.com", -1, "/A B", "<none>", "<none>"},
             {"http://user:secret@host:80/p", "http", "host", 80, "/p", "<none>", "<none>"},
             {"http://[::1]:8080/x", "http", "::1", 8080, "/x", "<none>", "<none>"},
             {"http://host:/p", "http", "host", -1, "/p", "<none>", "<none>"},
             {"file:///tmp/a%20b.txt", "file", "", -1, "/tmp/a b.txt", "<none>", "<none>"},
             {"mailto:someone@example.com", "mailto", "<none>", -1, "someone@example.com", "<none>", "<none>"},
             {"relative/path?x", "<none>", "<none>", -1, "relative/path", "x", "<none>"},
             {"/absolute/path", "<none>", "<none>", -1, "/absolute/path", "<none>", "<none>"},
             {"?only=query", "<none>", "<none>", -1, "", "only=query", "<none>"},
             {"1http://x", "<none>", "<none>", -1, "1http://x", "<none>", "<none>"},
         }) {
        auto url = URL::string(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(orNone(url->scheme()), c.scheme) << c.text;
        EXPECT_EQ(orNone(url->host()), c.host) << c.text;
        EXPECT_EQ(url->port().value_or(-1), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(orNone(url->query()), c.query) << c.text;
        EXPECT_EQ(orNone(url->fragment()), c.fragment) << c.text;
    }
    auto withUser = URL::string("http://user:secret@host/");
    EXPECT_EQ(orNone(withUser->user()), "user");
    EXPECT_EQ(orNone(withUser->password()), "secret");
    EXPECT_FALSE(URL::string("http://host/")->user());
}

TEST(URL, RejectsTextThatIsNoURL) {
    for (const char* bad : {"", "http://exa mple.com", "https://example.com/a b", "http://host/%", "http://host/%2",
                            "http://host/%zz", "http://host:port/", "http://host:99999/", "http://[::1/",
                            "http://[::1]x/", "http://host/[x]", "http://host/a#b#c", "http://host/\xc3\xa9",
                            "http://host/<a>", "http://host/a\"b", "http://host/{x}", "http://host/a|b",
                            "http://host/a\\b", "http://host/a^b", "http://host/`", "http://host/\t"})
        EXPECT_FALSE(URL::string(bad)) << bad;
}

TEST(URL, AppendingPathComponentJoinsWithOneSlashAndEncodes) {
    struct Case {
        const char* base;
        const char* component;
        bool isDirectory;
        const char* result;
    };
    for (auto c : std::initializer_list<Case>{
             {"https://api.example.com", "v1", false, "https://api.example.com/v1"},
             {"https://api.example.com/", "v1", false, "https://api.example.com/v1"},
             {"https://api.example.com/api", "users/me", false, "https://api.example.com/api/users/me"},
             {"https://api.example.com/api/", "/users", false, "https://api.example.com/api/users"},
             {"https://api.example.com/api", "a b?c#d%e", false, "https://api.example.com/api/a%20b%3Fc%23d%25e"},
             {"https://api.example.com/api", "caf\xc3\xa9", false, "https://api.example.com/api/caf%C3%A9"},
             {"https://api.example.com/api?x=1#f", "more", false, "https://api.example.com/api/more?x=1#f"},
             {"https://api.example.com/api", "dir", true, "https://api.example.com/api/dir/"},
             {"https://api.example.com/api", "", false, "https://api.example.com/api"},
             {"relative", "next", false, "relative/next"},
         }) {
        auto base = URL::string(c.base);
        ASSERT_TRUE(base) << c.base;
        EXPECT_EQ(base->appendingPathComponent(c.component, c.isDirectory).absoluteString(), c.result)
            << c.base << " + " << c.component;
    }
    EXPECT_EQ(URL::string("https://h/a")->appendingPathComponent("b").absoluteString(), "https://h/a/b");
}

TEST(URL, PathPieces) {
    struct Case {
        const char* text;
        std::vector<std::string> components;
        const char* last;
        const char* extension;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://h/a/b.tar.gz", {"/", "a", "b.tar.gz"}, "b.tar.gz", "gz"},
             {"https://h/a//b/", {"/", "a", "b"}, "b", ""},
             {"https://h/", {"/"}, "/", ""},
             {"https://h", {}, "", ""},
             {"file:///x/.hidden", {"/", "x", ".hidden"}, ".hidden", ""},
             {"https://h/x%2Fy.json", {"/", "x", "y.json"}, "y.json", "json"},
         }) {
        auto url = URL::string(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->pathComponents(), c.components) << c.text;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.text;
        EXPECT_EQ(url->pathExtension(), c.extension) << c.text;
    }
    EXPECT_EQ(URL::string("https://h/a/b?q")->deletingLastPathComponent().absoluteString(), "https://h/a/?q");
    EXPECT_EQ(URL::string("https://h/a/b/")->deletingLastPathComponent().absoluteString(), "https://h/a/");
    EXPECT_EQ(URL::string("https://h/")->deletingLastPathComponent().absoluteString(), "https://h/");
    EXPECT_EQ(URL::string("https://h/a/b")->appendingPathExtension("json").absoluteString(), "https://h/a/b.json");
    EXPECT_EQ(URL::string("https://h/a/")->appendingPathExtension("d").absoluteString(), "https://h/a.d/");
}

TEST(URL, FileURLsForPathsOnThisMachine) {
    URL file = URL::fileURLWithPath("/tmp/my file.txt", false);
    EXPECT_EQ(file.absoluteString(), "file:///tmp/my%20file.txt");
    EXPECT_TRUE(file.isFileURL());
    EXPECT_EQ(file.path(), "/tmp/my file.txt");
    EXPECT_FALSE(file.hasDirectoryPath());
    EXPECT_EQ(URL::fileURLWithPath("/tmp/folder", true).absoluteString(), "file:///tmp/folder/");
    EXPECT_FALSE(URL::string("https://h/")->isFileURL());
    EXPECT_TRUE(URL::string("FILE:///x")->isFileURL());

    // Without a directory flag the file system decides.
    auto root = TestSupport::sandboxRoot();
    std::filesystem::create_directories(root / "Folder");
    URL folder = URL::fileURLWithPath((root / "Folder").string());
    EXPECT_TRUE(folder.hasDirectoryPath()) << folder.absoluteString();
    EXPECT_FALSE(URL::fileURLWithPath((root / "absent").string()).hasDirectoryPath());
    URL parent = URL::fileURLWithPath(root.string(), true);
    EXPECT_TRUE(parent.appendingPathComponent("Folder").hasDirectoryPath());
    EXPECT_FALSE(parent.appendingPathComponent("absent").hasDirectoryPath());
    EXPECT_EQ(parent.appendingPathComponent("Folder").path(), (root / "Folder").string());

    // A relative path is taken from the current directory.
    URL relative = URL::fileURLWithPath("some/name.txt", false);
    EXPECT_EQ(relative.path(), (std::filesystem::current_path() / "some/name.txt").string());
}

TEST(URL, EqualityAndHashFollowTheText) {
    std::unordered_set<URL> urls{*URL::string("https://a.example.com"), *URL::string("https://b.example.com")};
    EXPECT_EQ(urls.count(*URL::string("https://a.example.com")), 1u);
    EXPECT_EQ(urls.count(*URL::string("https://a.example.com/")), 0u);
    EXPECT_NE(*URL::string("https://a.example.com"), *URL::string("HTTPS://a.example.com"));
}

TEST(URL, PercentCoding) {
    EXPECT_EQ(URL::percentEncoded("a b/c~", "/"), "a%20b/c~");
    EXPECT_EQ(URL::percentDecoded("a%20b%2fc"), "a b/c");
    EXPECT_FALSE(URL::percentDecoded("a%2"));
    EXPECT_FALSE(URL::percentDecoded("%g0"));
}
