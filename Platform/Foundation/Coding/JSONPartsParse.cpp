#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"
#include "Platform/Foundation/Coding/JSONText.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <atomic>

namespace Foundation::detail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && isBlank(text[i])) ++i;
    return i;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// Past the closing quote of the string that opens at text[i], or npos.
std::size_t stringEnd(std::string_view text, std::size_t i) {
    for (++i; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

// Where the value that starts at text[i] is over: the first ',' or closing
// bracket outside strings and outside the brackets it opens itself; npos
// when the text ends first.
std::size_t valueEnd(std::string_view text, std::size_t i) {
    int depth = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            i = stringEnd(text, i);
            if (i == npos) return npos;
            continue;
        }
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
        ++i;
    }
    return npos;
}

// One member of the root object: its name's text (quotes included) and its
// value's, and for a large array the texts of its elements.
struct Member {
    std::string_view name;
    std::string_view value;
    std::vector<std::string_view> elements;
    bool split = false;
};

// The elements of the array `value`; false when it is not one array.
bool splitArray(std::string_view value, std::vector<std::string_view>& elements) {
    std::size_t i = skipBlanks(value, 1);
    if (i < value.size() && value[i] == ']') return skipBlanks(value, i + 1) == value.size();
    while (i < value.size()) {
        const std::size_t end = valueEnd(value, i);
        if (end == npos) return false;
        elements.push_back(trimmed(value.substr(i, end - i)));
        if (value[end] == ']') return skipBlanks(value, end + 1) == value.size();
        if (value[end] != ',') return false;
        i = skipBlanks(value, end + 1);
    }
    return false;
}

// The members of the root object in text order; false when the text is not
// one object as far as its outline shows (each piece is checked by its own parse).
bool outline(std::string_view text, std::vector<Member>& members) {
    std::size_t i = skipBlanks(text, 0);
    if (i >= text.size() || text[i] != '{') return false;
    i = skipBlanks(text, i + 1);
    if (i < text.size() && text[i] == '}') return false; // nothing to share out
    while (i < text.size()) {
        if (text[i] != '"') return false;
        const std::size_t nameEnd = stringEnd(text, i);
        if (nameEnd == npos) return false;
        Member member;
        member.name = text.substr(i, nameEnd - i);
        i = skipBlanks(text, nameEnd);
        if (i >= text.size() || text[i] != ':') return false;
        i = skipBlanks(text, i + 1);
        const std::size_t end = valueEnd(text, i);
        if (end == npos) return false;
        member.value = trimmed(text.substr(i, end - i));
        if (member.value.empty()) return false;
        members.push_back(std::move(member));
        if (text[end] == '}') return skipBlanks(text, end + 1) == text.size();
        if (text[end] != ',') return false;
        i = skipBlanks(text, end + 1);
    }
    return false;
}

// A piece of work: some consecutive elements of one member's array, or one
// member's whole value.
struct Piece {
    std::size_t member;
    std::size_t first;
    std::size_t count;
};

// The pieces and what they gave.
struct Work {
    std::vector<Member> members;
    std::vector<Piece> pieces;
    std::vector<std::vector<Node>> results;
    std::atomic<bool> failed{false};

    std::optional<Node> parse(std::string_view text) {
        try {
            return Node::parse(text.begin(), text.end());
        } catch (const nlohmann::json::exception&) {
            failed.store(true, std::memory_order_relaxed);
            return std::nullopt;
        }
    }

    void run(std::size_t k) {
        if (failed.load(std::memory_order_relaxed)) return;
        const Piece& piece = pieces[k];
        std::vector<Node>& out = results[k];
        const Member& member = members[piece.member];
        if (!member.split) {
            if (auto value = parse(member.value)) out.push_back(std::move(*value));
            return;
        }
        out.reserve(piece.count);
        for (std::size_t e = piece.first; e < piece.first + piece.count; ++e) {
            if (failed.load(std::memory_order_relaxed)) return;
            auto value = parse(member.elements[e]);
            if (!value) return;
            out.push_back(std::move(*value));
        }
    }
};

} // namespace

std::optional<Node> parseDocumentInParts(std::string_view bytes, std::string& problem, std::size_t partBytes) {
    if (partBytes == 0 || bytes.size() < 2 * partBytes || jsonTextProblem(bytes)) return parseDocument(bytes, problem);
    Work work;
    if (!outline(bytes, work.members)) return parseDocument(bytes, problem);

    for (std::size_t m = 0; m < work.members.size(); ++m) {
        Member& member = work.members[m];
        if (member.value.size() >= partBytes && member.value.front() == '[' && splitArray(member.value, member.elements) &&
            !member.elements.empty()) {
            member.split = true;
            std::size_t first = 0, size = 0;
            for (std::size_t k = 0; k < member.elements.size(); ++k) {
                size += member.elements[k].size();
                if (size >= partBytes || k + 1 == member.elements.size()) {
                    work.pieces.push_back({m, first, k + 1 - first});
                    first = k + 1;
                    size = 0;
                }
            }
        } else {
            member.elements.clear();
            work.pieces.push_back({m, 0, 1});
        }
    }
    work.results.resize(work.pieces.size());

    Dispatch::DispatchQueue::concurrentPerform(work.pieces.size(), [&work](std::size_t k) { work.run(k); }, 4);
    // A broken piece: the whole text again, for the problem as a plain parse words it.
    if (work.failed.load()) return parseDocument(bytes, problem);

    Node root = Node::object();
    std::size_t piece = 0;
    for (std::size_t m = 0; m < work.members.size(); ++m) {
        const Member& member = work.members[m];
        std::string name;
        try {
            name = Node::parse(member.name.begin(), member.name.end()).get<std::string>();
        } catch (const nlohmann::json::exception&) {
            return parseDocument(bytes, problem);
        }
        Node value;
        if (member.split) {
            value = Node::array();
            auto& elements = value.get_ref<Node::array_t&>();
            elements.reserve(member.elements.size());
            for (; piece < work.pieces.size() && work.pieces[piece].member == m; ++piece)
                for (auto& element : work.results[piece]) elements.push_back(std::move(element));
        } else {
            value = std::move(work.results[piece++].front());
        }
        // A repeated name keeps its last value, as a plain parse does.
        root[name] = std::move(value);
    }
    return root;
}

} // namespace Foundation::detail
