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

bool ListSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = left.data(Qt::DisplayRole).toString();
    const QString b = right.data(Qt::DisplayRole).toString();
    const int r = natural_ ? NaturalCompare(a, b) : AsciiCaseCompare(a, b);
    if (r != 0)
        return r < 0;
    const QVariant ia = left.data(ImageIndexRole), ib = right.data(ImageIndexRole);
    return (ia.isValid() ? ia.toInt() : -1) < (ib.isValid() ? ib.toInt() : -1);
}

}  // namespace brimwell::ui
