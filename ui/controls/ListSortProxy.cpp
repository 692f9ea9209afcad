#include "controls/ListSortProxy.h"

#include "controls/ListRoles.h"
#include "controls/NaturalCompare.h"

namespace brimwell::ui {

ListSortProxy::ListSortProxy(QObject* parent) : QSortFilterProxyModel(parent)
{
    // Rows are put in order when a header is clicked, not whenever a cell
    // changes: a toggled row stays where the user saw it.
    setDynamicSortFilter(false);
}

// The cell's image, or the row's (first column) when the cell has none.
int ListSortProxy::imageOf(const QModelIndex& cell)
{
    QVariant image = cell.data(ImageIndexRole);
    if (!image.isValid() && cell.column() != 0)
        image = cell.siblingAtColumn(0).data(ImageIndexRole);
    return image.isValid() ? image.toInt() : -1;
}

QString ListSortProxy::keyOf(const QModelIndex& cell)
{
    const QVariant key = cell.data(SortTextRole);
    return key.isValid() ? key.toString() : cell.data(Qt::DisplayRole).toString();
}

void ListSortProxy::sort(int column, Qt::SortOrder order)
{
    const QAbstractItemModel* source = sourceModel();
    if (source && column >= 0) {
        const int rows = source->rowCount();
        keys_.resize(rows);
        images_.resize(rows);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex cell = source->index(r, column);
            keys_[r] = keyOf(cell);
            images_[r] = imageOf(cell);
        }
    }
    QSortFilterProxyModel::sort(column, order);
    keys_.clear();
    images_.clear();
}

bool ListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const bool cached = left.row() < keys_.size() && right.row() < keys_.size();
    const QString a = cached ? keys_[left.row()] : keyOf(left);
    const QString b = cached ? keys_[right.row()] : keyOf(right);
    const int r = natural_ ? NaturalCompare(a, b) : AsciiCaseCompare(a, b);
    if (r != 0)
        return r < 0;
    return cached ? images_[left.row()] < images_[right.row()] : imageOf(left) < imageOf(right);
}

}  // namespace brimwell::ui
