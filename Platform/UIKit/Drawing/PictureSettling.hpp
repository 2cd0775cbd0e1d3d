#pragma once

#include <functional>

// Pictures that layers draw from work done elsewhere (a player's frames,
// decoded on worker threads): the layer that makes them says here how to tell
// that each one shows what is due, so that screenshots wait for them.
namespace UIKit::PictureSettling {

// Sets the check (one; a later call replaces it).
void setCheck(std::function<bool()> settled);
// Waits until the check holds, for at most `seconds` of real time; whether it holds.
bool wait(double seconds = 10);

} // namespace UIKit::PictureSettling
