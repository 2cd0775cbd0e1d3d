#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The calls of Localized(key, englishDefault) in C++ source text, read the way
// the compiler reads them: comments and texts are not calls, adjacent literals
// join, escapes are decoded. A call whose two arguments are not literals is
// listed without them; one that passes the same expression twice passes a key
// that is its own text.
//
// Code that looks its texts up from a table of its own calls Localized with
// variables: in a file with such a call, every pair of literals in braces
// whose first is written like a key ({"home.title", "Home"}) is read as a key
// and its English text.
struct LocalizedCall {
    std::string file;
    int line = 0;
    std::optional<std::string> key;
    std::optional<std::string> english;
    bool keyIsItsOwnText = false;
};

std::vector<LocalizedCall> localizedCalls(const std::string& source, const std::string& file);

// The calls in every .cpp and .hpp under `folder`, leaving out test folders.
std::vector<LocalizedCall> localizedCallsUnder(const std::filesystem::path& folder);

// What is wrong with each call against the table: a key it lacks, an English
// text that differs, arguments that are not literals. Empty when all agree.
std::vector<std::string> catalogueProblems(const std::vector<LocalizedCall>& calls,
                                           const std::map<std::string, std::string>& table);
