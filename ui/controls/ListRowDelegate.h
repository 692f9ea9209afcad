#pragma once

#include <QIcon>
#include <QList>
#include <QStyledItemDelegate>

namespace brimwell::ui {

class TvxListView;

// Draws the rows of a TvxListView: the selection fill, the status image of
// the first column, and each cell's text in the colour and weight its model
// gives, cut with an ellipsis and centred vertically.
class ListRowDelegate : public QStyledItemDelegate {
public:
    explicit ListRowDelegate(TvxListView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TvxListView* view_;
};

}  // namespace brimwell::ui
