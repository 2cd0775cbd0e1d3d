#pragma once

// A tab's root view that can scroll its content back to the top.
class TopScrollable {
public:
    virtual ~TopScrollable() = default;
    virtual void scrollToTop(bool animated) = 0;
};
