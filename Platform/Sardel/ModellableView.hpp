#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace Sardel {

// A view that draws a model. Every assignment of the model calls
// update(oldModel), an equal model too: the view compares for itself.
// setup() and style() run once, when the view is made through makeView.
template <class VM>
class ModellableView : public UIKit::UIView {
public:
    using ViewModel = VM;

    const std::optional<VM>& model() const { return model_; }
    void setModel(std::optional<VM> model) {
        std::optional<VM> old = std::move(model_);
        model_ = std::move(model);
        update(old);
    }

    // Builds the view hierarchy; sets colours and fonts.
    virtual void setup() {}
    virtual void style() {}
    // Called after every assignment of the model, with the one before it.
    virtual void update(const std::optional<VM>& oldModel) { (void)oldModel; }

private:
    std::optional<VM> model_;
};

// Makes a modellable view and runs its setup() and style().
template <class V, class... Args>
std::shared_ptr<V> makeView(Args&&... args) {
    auto view = std::make_shared<V>(std::forward<Args>(args)...);
    view->setup();
    view->style();
    return view;
}

} // namespace Sardel
