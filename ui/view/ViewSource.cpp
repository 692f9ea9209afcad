/*
 * Implements ViewSource by reading the item view's model afresh on each call and by forwarding
 * owner-only actions to the Commands callbacks. Message id and account are read as cell text from
 * the columns named in columns_, while the status code is read from a role of column 0. Nothing is
 * cached, so a row number is only good until the list next changes. Callbacks that a source may
 * leave unset are checked first, and an unset one does nothing or returns an empty result.
 */
#include "view/ViewSource.h"

#include "app/ScreenText.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace brimwell::ui {

ViewSource::ViewSource(QAbstractItemView* view, Columns columns, Commands commands, bool archive)
    : view_(view), columns_(columns), commands_(std::move(commands)), archive_(archive)
{
}

int ViewSource::Count() const { return view_->model()->rowCount(); }

int ViewSource::Current() const
{
    const QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex current = view_->currentIndex();
    // A focused row that is not selected is passed over for the first selected row, so focus alone
    // never decides which row is current.
    if (current.isValid() && selection->isRowSelected(current.row(), {}))
        return current.row();
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void ViewSource::Select(int row)
{
    const QModelIndex index = view_->model()->index(row, 0);
    // ClearAndSelect with Rows drops every other selection and selects the whole row, so Current
    // afterwards returns this row.
    view_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(index);
}

QString ViewSource::cell(int row, int column) const
{
    // An out-of-range row gives an invalid index, whose data converts to an empty string.
    return view_->model()->index(row, column).data().toString();
}

int ViewSource::RowOf(const std::string& messageId) const
{
    const QString wanted = ToScreen(messageId);
    // The scan runs top to bottom and returns the first match, or -1 when the message is no longer
    // listed.
    for (int row = 0; row < Count(); ++row)
        if (cell(row, columns_.messageId) == wanted)
            return row;
    return -1;
}

std::string ViewSource::MessageId(int row) const { return FromScreen(cell(row, columns_.messageId)); }

std::string ViewSource::Account(int row) const { return FromScreen(cell(row, columns_.account)); }

bool ViewSource::IsJunk(int row) const
{
    // The low bit of the code marks junk, so 3 counts as junk and 2 does not; a negative row
    // answers false.
    return row >= 0 && (view_->model()->index(row, 0).data(columns_.statusCodeRole).toInt() & 1) != 0;
}

QString ViewSource::Why(int row) const
{
    return row >= 0 && commands_.why ? commands_.why(row) : QString();
}

std::optional<double> ViewSource::Learned(int row) const
{
    return row >= 0 && commands_.learned ? commands_.learned(row) : std::nullopt;
}

void ViewSource::Refill() const
{
    // The main list's source leaves refill, markRead and setStatus unset, so these three calls do
    // nothing there.
    if (commands_.refill)
        commands_.refill();
}

void ViewSource::MarkRead(const std::string& id) const
{
    if (commands_.markRead)
        commands_.markRead(id);
}

void ViewSource::SetStatus(const std::string& id, bool junk) const
{
    if (commands_.setStatus)
        commands_.setStatus(id, junk);
}

}  // namespace brimwell::ui
