/*
 * Fills an AppResourceContainer with hand-written records, so a test states just the sequences,
 * tags, focuses and daily classes it cares about. The adding methods return the builder itself and
 * can be chained; the finished data is read from container. Entries are not checked against each
 * other, so a sequence may name a type or tag that was never added.
 */
#pragma once

#include "App/Models/AppResourceContainer.hpp"

#include <string>
#include <vector>

// Builds small contents for class-generation tests.
struct ContentBuilder {
    AppResourceContainer container;

    // Dereferenced without a check, so the text must parse as a URL. The images given to focus
    // pass through here too.
    static Foundation::URL url(const std::string& text) { return *Foundation::URL::string(text); }

    template <class T>
    static Mivell::Resource<T> resource(const std::string& id, T record) {
        return {id, "en", std::nullopt, std::nullopt, std::move(record)};
    }

    ContentBuilder& type(const std::string& id, bool hasTags, bool isTransition = false) {
        container.sequenceTypes.emplace(id, resource(id, Models::SequenceType{id, hasTags, isTransition}));
        return *this;
    }
    ContentBuilder& tag(const std::string& id) {
        container.tags.emplace(id, Models::Tag{id});
        return *this;
    }
    ContentBuilder& focus(const std::string& id, long long maximumLevel, std::vector<std::string> images = {}) {
        std::vector<Foundation::URL> urls;
        for (const auto& image : images) urls.push_back(url(image));
        container.focuses.emplace(id, resource(id, Models::Focus{id, "", "", 1, urls, maximumLevel, 1, ""}));
        return *this;
    }
    // Start and end default to the same position, so sequences built without them fit end to
    // start.
    ContentBuilder& sequence(const std::string& id, const std::string& type, Models::Level level,
                             std::vector<std::string> tags = {}, const std::string& start = "standing",
                             const std::string& end = "standing") {
        std::vector<Models::ContentID> tagIds(tags.begin(), tags.end());
        container.sequences.emplace(id, resource(id, Models::Sequence{type, level, start, end, tagIds,
                                                                      url("https://m.example/" + id), {}, 30}));
        return *this;
    }
    ContentBuilder& daily(const std::string& id, const std::string& name) {
        container.dailyClasses.emplace(id, Models::DailyClass{name});
        return *this;
    }
    // Unlike the adding methods, this hands the record back and leaves container untouched. The
    // lengths of types and flags are not compared.
    static Mivell::Resource<Models::Skeleton> skeleton(const std::string& id, const std::string& focus,
                                                       Models::ClassDuration duration, std::vector<std::string> types,
                                                       std::vector<bool> flags, std::vector<std::string> whitelist = {}) {
        return resource(id, Models::Skeleton{id, focus, duration,
                                             std::vector<Models::ContentID>(whitelist.begin(), whitelist.end()),
                                             std::vector<Models::ContentID>(types.begin(), types.end()), flags});
    }
};
