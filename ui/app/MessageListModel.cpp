/*
 * Keeps a copy of the listed rows in a vector in list order and serves it to Qt views. Clear, Add,
 * Remove and Change each wrap their edit in Qt's reset, insert or remove calls, or emit
 * dataChanged, so attached views stay in step with the vector. data answers every role from the
 * row itself: the screen text through ToScreen, the junk colour, bold for status codes below 2,
 * and a tool tip built from NotDeleted and Explanation. The serial and status-code roles let
 * callers identify a row without reading its columns.
 */
#include "app/MessageListModel.h"

#include "app/ScreenText.h"

#include <algorithm>

namespace brimwell::ui {

namespace {
// Indexed by Column, so the order must match that enum; the Status column has no display caption,
// and headerData gives it the accessible text "Status" instead.
const char* const kCaptions[] = {"", "Subject", "From", "Date", "Size", "Account", "MessageID", "FullFrom"};
}  // namespace

MessageListModel::MessageListModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Fills both regular_ and bold_ from the default font, so FontRole has usable fonts before any
    // caller sets the message font.
    SetRowFont(QFont());
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int MessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

void MessageListModel::SetJunkColor(const QColor& colour)
{
    junkColor_ = colour;
    // Skipped on an empty model, where index(rowCount() - 1, ...) would be an invalid index.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::ForegroundRole});
}

void MessageListModel::SetRowFont(const QFont& font)
{
    regular_ = font;
    regular_.setBold(false);
    bold_ = font;
    bold_.setBold(true);
}

std::uint64_t MessageListModel::SerialAt(int row) const
{
    // An out-of-range row yields serial 0 rather than failing.
    return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].Serial : 0;
}

const MessageRow* MessageListModel::RowBySerial(std::uint64_t serial) const
{
    // A linear search, so its cost grows with the number of listed rows.
    const auto it = std::find_if(rows_.begin(), rows_.end(), [serial](const MessageRow& r) { return r.Serial == serial; });
    return it == rows_.end() ? nullptr : &*it;
}

void MessageListModel::Clear()
{
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void MessageListModel::Add(int position, const MessageRow& row)
{
    // Out-of-range positions are clamped rather than rejected: with 3 rows, Add(7, r) appends at
    // position 3 and Add(-2, r) inserts at the front.
    position = std::clamp(position, 0, rowCount());
    beginInsertRows({}, position, position);
    rows_.insert(rows_.begin() + position, row);
    endInsertRows();
}

void MessageListModel::Remove(int position)
{
    // An out-of-range position is ignored silently, as in Change.
    if (position < 0 || position >= rowCount())
        return;
    beginRemoveRows({}, position, position);
    rows_.erase(rows_.begin() + position);
    endRemoveRows();
}

void MessageListModel::Change(int position, const MessageRow& row)
{
    if (position < 0 || position >= rowCount())
        return;
    rows_[std::size_t(position)] = row;
    // Notifies every column of the row for all roles, since any field may have changed.
    emit dataChanged(index(position, 0), index(position, ColumnCount - 1));
}

QVariant MessageListModel::text(int row, int column) const
{
    // No bounds check here; data checks the row before calling.
    const MessageRow& r = rows_[std::size_t(row)];
    switch (column) {
    case Subject: return ToScreen(r.Subject);
    case From: return ToScreen(r.From);
    case Date: return ToScreen(r.Date);
    case Size: return ToScreen(r.Size);
    case Account: return ToScreen(r.Account);
    case MessageID: return ToScreen(r.MessageID);
    case FullFrom: return ToScreen(r.FullFrom);
    default: return QString();
    }
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const MessageRow& r = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return text(index.row(), index.column());
    case Qt::AccessibleTextRole:
        // The status column, which shows only a picture, reads aloud as "Junk" or "Clean", with ",
        // unread" added for status codes below 2.
        return index.column() == Status ? QVariant(QString::fromLatin1(r.IsJunk() ? "Junk" : "Clean")
                                                   + QString::fromLatin1(r.StatusCode < 2 ? ", unread" : ""))
                                        : text(index.row(), index.column());
    case ImageIndexRole:
        return index.column() == Status ? QVariant(r.StatusCode) : QVariant();
    case Qt::ForegroundRole:
        return r.IsJunk() ? junkColor_ : QColor(Qt::black);
    case Qt::FontRole:
        // Status codes 0 and 1 are the unread ones, shown bold.
        return r.StatusCode < 2 ? bold_ : regular_;
    case Qt::TextAlignmentRole:
        return index.column() == Size ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // Why a deletion left the message on its server, and what made it junk or clean.
        QStringList lines;
        if (!r.NotDeleted.empty())
            lines << QStringLiteral("Not deleted: ") + ToScreen(r.NotDeleted);
        if (const QString why = Explanation(r); !why.isEmpty())
            lines << why;
        // No tool tip at all, rather than an empty one, when there is nothing to say.
        return lines.isEmpty() ? QVariant() : QVariant(lines.join(QLatin1Char('\n')));
    }
    case SerialRole:
        return QVariant::fromValue<qulonglong>(r.Serial);
    case StatusCodeRole:
        return r.StatusCode;
    default:
        return {};
    }
}

QString MessageListModel::Explanation(const MessageRow& r)
{
    if (r.Why.empty())
        return {};
    const QString why = ToScreen(r.Why);
    // The classifier's reason stands alone only when the shown status agrees with ClassifiedJunk
    // and StatusKept is unset; otherwise, e.g. a junk row with ClassifiedJunk false, it becomes
    // "Marked junk by you or when first checked; the classifier now says " followed by the reason.
    if (r.IsJunk() == r.ClassifiedJunk && !r.StatusKept)
        return why;
    return (r.IsJunk() ? QStringLiteral("Marked junk") : QStringLiteral("Marked clean"))
           + QStringLiteral(" by you or when first checked; the classifier now says ") + why;
}

QVariant MessageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the eight columns have no header data.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kCaptions[section]);
    if (role == Qt::AccessibleTextRole)
        return section == Status ? QStringLiteral("Status") : QString::fromLatin1(kCaptions[section]);
    return {};
}

}  // namespace brimwell::ui
