#pragma once

#include "Platform/UIKit/Lists/UICollectionViewLayoutAttributes.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>
#include <string>

namespace UIKit {

// A view a collection view shows and reuses: a cell or a supplementary view.
class UICollectionReusableView : public UIView {
public:
    explicit UICollectionReusableView(CGRect frame = CGRect()) : UIView(frame) {}

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Called when the view is taken from the reuse pool, before it is handed out again.
    virtual void prepareForReuse() {}
    // Called with the attributes the layout gives the view.
    virtual void apply(const UICollectionViewLayoutAttributes&) {}
    // The attributes the view would rather have: the layout's, with the size
    // that fits the view (used by self-sizing layouts).
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> preferredLayoutAttributesFitting(
        const UICollectionViewLayoutAttributes& attributes);

private:
    friend class UICollectionView;
    std::string reuseIdentifier_;
};

// A cell: its content goes in `contentView`, which follows the cell's bounds.
class UICollectionViewCell : public UICollectionReusableView {
public:
    explicit UICollectionViewCell(CGRect frame = CGRect());

    std::shared_ptr<UIView> contentView();
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    std::shared_ptr<UIView> contentView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

} // namespace UIKit
