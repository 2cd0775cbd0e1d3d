#pragma once

// Values the app's tests build their states from.
#include "App/Backend/Settings.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <string>

namespace AppFixtures {

// https://127.0.0.1:9/<path>: an address on this machine that nothing answers.
Foundation::URL url(const std::string& path);

// The remote settings of a plain set-up: the coach's page at `instagramURL`,
// reminders available, courses not rebranded, the onboarding length computed,
// the banner's close button opaque, no tracking popup (it would come after the
// terms) and no consent screen. Tests change the field they look at.
Backend::Settings remoteSettings(const std::string& instagramURL = "https://social.example/coach");

} // namespace AppFixtures
