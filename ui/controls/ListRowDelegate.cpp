/*
 * Paints each cell by hand rather than through the style. It draws a selection fill (a blended
 * highlight when the list has focus, light grey otherwise) or a sort-column shade, then the
 * ImageIndexRole image, then the display text elided to fit. Font, colour and alignment come from
 * the model's roles, with the option font and the list's palette as fallbacks.
 */
#include "controls/ListRowDelegate.h"

#include "controls/BlendColors.h"
#include "controls/ListRoles.h"
#include "controls/TvxListView.h"

#include <QPainter>

namespace brimwell::ui {

namespace {
constexpr int kImageLeft = 3;
constexpr int kTextInset = 4;
const QColor kSelectedWithoutFocus(220, 220, 220);
}  // namespace

ListRowDelegate::ListRowDelegate(TvxListView* view) : QStyledItemDelegate(view), view_(view) {}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    QRect cell = option.rect;
    if (option.state & QStyle::State_Selected) {
        const QPalette& pal = view_->palette();
        const QColor fill = view_->hasFocus() ? BlendColors(pal.color(QPalette::Highlight), pal.color(QPalette::Base))
                                              : kSelectedWithoutFocus;
        painter->fillRect(cell, fill);
    } else if (view_->ColumnShading() && view_->SortColumn() > 0 && index.column() == view_->SortColumn()) {
        QColor shade = view_->palette().color(QPalette::Base).darker(104);
        shade.setAlpha(160);
        painter->fillRect(cell, shade);
    }

    const int image = index.data(ImageIndexRole).isValid() ? index.data(ImageIndexRole).toInt() : -1;
    int textLeft = cell.left() + kTextInset;
    // A missing or out-of-range image index draws nothing and leaves the text at the cell's plain
    // inset.
    if (image >= 0 && image < view_->Images().size()) {
        // An invalid iconSize falls back to 16x16. The image is centred vertically, 3 pixels in
        // from the cell's left edge.
        const QSize size = view_->iconSize().isValid() ? view_->iconSize() : QSize(16, 16);
        const QRect target(cell.left() + kImageLeft, cell.top() + (cell.height() - size.height()) / 2, size.width(),
                           size.height());
        view_->Images().at(image).paint(painter, target);
        // The text starts 4 pixels after the image; with a 16-pixel image in a cell starting at 0
        // that is 3+16+4 = 23.
        textLeft = target.right() + 1 + kTextInset;
    }

    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        const QVariant font = index.data(Qt::FontRole);
        painter->setFont(font.isValid() ? font.value<QFont>() : option.font);
        const QVariant colour = index.data(Qt::ForegroundRole);
        painter->setPen(colour.isValid() ? colour.value<QBrush>().color() : view_->palette().color(QPalette::Text));
        // The text area starts one pixel down and keeps 4 pixels clear on the right.
        const QRect textRect(QPoint(textLeft, cell.top() + 1), QPoint(cell.right() - kTextInset, cell.bottom()));
        const QVariant align = index.data(Qt::TextAlignmentRole);
        // Only the horizontal part of the model's alignment is kept, because vertical centring is
        // always added.
        const Qt::Alignment horizontal =
            align.isValid() ? (Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask) : Qt::AlignLeft;
        // Eliding uses the painter's metrics after setFont, so the role font decides where the
        // ellipsis falls.
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, int(horizontal | Qt::AlignVCenter), shown);
    }
    painter->restore();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 18 pixels tall, whatever the style reports.
    size.setHeight(std::max(size.height(), 18));
    return size;
}

}  // namespace brimwell::ui
