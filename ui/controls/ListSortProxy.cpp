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

bool ListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = left.data(Qt::DisplayRole).toString();
    const QString b = right.data(Qt::DisplayRole).toString();
    const int r = natural_ ? NaturalCompare(a, b) : AsciiCaseCompare(a, b);
    if (r != 0)
        return r < 0;
    return imageOf(left) < imageOf(right);
}

}  // namespace brimwell::ui
