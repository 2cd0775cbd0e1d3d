#pragma once

#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UITableView.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace SardelElements {

// A cell class registered and dequeued under an identifier made from its own
// name (ExpandableCell → "ExpandableCell"). `Self` is the cell class.
template <class Self>
struct ReusableCell {
    static std::string reuseIdentifierOfClass() { return Foundation::typeName<Self>(); }
};

// A cell that draws an optional model: every assignment of the model, an
// equal one too, calls update(oldModel) with the one before it.
template <class VM>
class ConfigurableCell {
public:
    using ViewModel = VM;
    virtual ~ConfigurableCell() = default;

    const std::optional<VM>& model() const { return model_; }
    void setModel(std::optional<VM> model) {
        std::optional<VM> old = std::move(model_);
        model_ = std::move(model);
        update(old);
    }
    virtual void update(const std::optional<VM>& oldModel) { (void)oldModel; }

private:
    std::optional<VM> model_;
};

// The table and collection forms: a platform cell that is both.
template <class Self, class VM>
class ConfigurableTableCell : public UIKit::UITableViewCell, public ReusableCell<Self>, public ConfigurableCell<VM> {};
template <class Self, class VM>
class ConfigurableCollectionCell : public UIKit::UICollectionViewCell,
                                   public ReusableCell<Self>,
                                   public ConfigurableCell<VM> {};

// Registers `Cell` under its reuse identifier.
template <class Cell>
void registerCell(UIKit::UITableView& table) {
    table.registerClass<Cell>(Cell::reuseIdentifierOfClass());
}
template <class Cell>
void registerCell(UIKit::UICollectionView& collection) {
    collection.registerClass<Cell>(Cell::reuseIdentifierOfClass());
}
template <class View>
void registerSupplementaryView(UIKit::UICollectionView& collection, const std::string& kind) {
    collection.registerSupplementaryView(kind, View::reuseIdentifierOfClass(), [] { return std::make_shared<View>(); });
}

// Dequeues a cell under `Cell`'s reuse identifier: none when the cell
// registered under it is of another class (the caller decides what that means).
template <class Cell>
std::shared_ptr<Cell> dequeueCell(UIKit::UITableView& table, const UIKit::IndexPath& path) {
    return std::dynamic_pointer_cast<Cell>(table.dequeueReusableCell(Cell::reuseIdentifierOfClass(), path));
}
template <class Cell>
std::shared_ptr<Cell> dequeueCell(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    return std::dynamic_pointer_cast<Cell>(collection.dequeueReusableCell(Cell::reuseIdentifierOfClass(), path));
}
template <class View>
std::shared_ptr<View> dequeueSupplementaryView(UIKit::UICollectionView& collection, const std::string& kind,
                                               const UIKit::IndexPath& path) {
    return std::dynamic_pointer_cast<View>(
        collection.dequeueReusableSupplementaryView(kind, View::reuseIdentifierOfClass(), path));
}

} // namespace SardelElements
