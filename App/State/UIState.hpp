#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"
#include "App/Models/ZaveClass.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Mivell {
class ReflectedFields;
}

class AppState;

// Transient interface state shared by screens and actions; never persisted.
struct UIState {
    // Pose-library filters.
    struct PosesState {
        enum class MasteringStatus { notMastered, mastered };

        std::optional<std::string> searchQuery;
        std::vector<Models::Level> levelFiter;
        std::vector<Models::ContentID> typeFilter;
        std::vector<Models::ContentID> positionFilter;
        std::vector<MasteringStatus> statusFilter;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    // The class screen's playback and popup flags.
    struct LiveState {
        bool isLiveViewShown = false;
        bool shouldShowControls = false;
        std::optional<std::string> choosenBackgroundSoundId;
        bool voiceOverEnabled = true;
        bool videoIsPlaying = false;
        bool videoWasPlayingBeforePopup = false;
        bool shouldShowQuitClassPopup = false;
        bool shouldShowAmbientSoundPopup = false;
        bool shouldShowIntroVideo = true;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    // The answers of the current class feedback.
    struct ClassFeedbackState {
        enum class Emoji { first, second, third };

        std::optional<Emoji> selectedEmoji;
        std::optional<Models::ClassFeedback> selectedFeedback;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    struct ClassDetailState {
        // Which class a details or feedback flow is about. The class is
        // shared between copies of the state: every state update copies this
        // while a details or feedback flow is open.
        struct ClassType {
            struct Daily {
                Vornic::CopyOnWrite<Models::ZaveClass> zaveClass;
                friend bool operator==(const Daily&, const Daily&) = default;
            };
            struct Free {
                Vornic::CopyOnWrite<Models::ZaveClass> zaveClass;
                friend bool operator==(const Free&, const Free&) = default;
            };
            // A course class: the next class of the current course, looked
            // up when needed; or, for a class resumed for playing, that class,
            // which belongs to the course of its focus whatever course is
            // current by then.
            struct Course {
                std::optional<Vornic::CopyOnWrite<Models::ZaveClass>> resumedClass;
                friend bool operator==(const Course&, const Course&) = default;
            };

            std::variant<Daily, Free, Course> value;

            static ClassType daily(Models::ZaveClass zaveClass) { return {Daily{std::move(zaveClass)}}; }
            static ClassType free(Models::ZaveClass zaveClass) { return {Free{std::move(zaveClass)}}; }
            static ClassType course() { return {Course{}}; }
            // The class type of a class resumed for playing: the class is kept,
            // and a course class keeps its course.
            static ClassType restored(Models::ClassType classType, Models::ZaveClass zaveClass);

            // The class this designates in `state`.
            std::optional<Models::ZaveClass> zaveClass(const AppState& state) const;
            // The focus id of the course a course class belongs to: the resumed
            // class's course, or the current course; none for a daily or free
            // class.
            std::optional<Models::ContentID> courseFocusId(const AppState& state) const;

            // Same case, and for daily and free equal classes.
            friend bool operator==(const ClassType&, const ClassType&) = default;
        };

        std::optional<ClassType> currentClassType;
        void reflectFields(Mivell::ReflectedFields& fields) const;
    };

    PosesState poses;
    LiveState live;
    ClassFeedbackState classFeedback;
    ClassDetailState classDetail;
    void reflectFields(Mivell::ReflectedFields& fields) const;

    // Whether the background audio must follow a change from `previous` to
    // `next`: the playing flag or the class screen's visibility changed.
    static bool playbackStateChanged(const UIState& previous, const UIState& next);
};

std::string_view toString(UIState::PosesState::MasteringStatus status);
std::optional<UIState::PosesState::MasteringStatus> masteringStatusFromString(std::string_view text);
