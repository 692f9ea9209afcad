#include "archive/ArchiveModel.h"

#include "app/ScreenText.h"
#include "check/Engine.h"
#include "controls/ListRoles.h"
#include "store/ArchiveView.h"

#include <QFont>
#include <QHash>

namespace brimwell::ui {

namespace {

const char* const kCaptions[ArchiveModel::ColumnCount] = {
    "", "Subject", "From", "To", "Date", "Size", "Account", "Status", "MessageID", "FullFrom"};

QString statusText(const std::string& status)
{
    // "_Clean" is shown "Clean".
    return ToScreen(status.size() > 1 && status[0] == '_' ? status.substr(1) : status);
}

QString firstLine(const std::string& text)
{
    return ToScreen(text.substr(0, text.find('\r')));
}

}  // namespace

ArchiveModel::ArchiveModel(QObject* parent) : QAbstractTableModel(parent)
{
    SetRowFont(QFont());
}

void ArchiveModel::SetRowFont(const QFont& font)
{
    regular_ = font;
    regular_.setBold(false);
    bold_ = font;
    bold_.setBold(true);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole});
}

void ArchiveModel::Fill(const TvxMailMessages& index, bool archiveMessages, DateTime today)
{
    beginResetModel();
    rows_.clear();
    rows_.reserve(index.size());
    QHash<std::int32_t, QString> dates;  // an archive holds far fewer days than messages
    for (const auto& e : index) {
        if (!ListedInArchive(e, archiveMessages))
            continue;
        ArchiveRow r;
        r.messageId = e.MessageID;
        r.statusCode = e.StatusCode;
        r.dateDays = ArchiveDateDays(e.DateText, today);
        r.sizeKb = std::atoi(e.SizeText.c_str());
        r.subject = ToScreen(e.Subject);
        r.from = ToScreen(e.FromName);
        r.to = firstLine(e.ToList);
        auto date = dates.find(r.dateDays);
        if (date == dates.end())
            date = dates.insert(r.dateDays, ToScreen(Engine::ShortDateText(DateTime(r.dateDays))));
        r.date = *date;
        r.size = ToScreen(e.SizeText);
        r.account = ToScreen(e.Account);
        r.notSent = IsNotSent(e);
        r.status = r.notSent ? QStringLiteral("Not sent") : statusText(e.Status);
        r.canSendAgain = r.notSent && e.Length > 0;
        r.fullFrom = ToScreen(e.FullFrom);
        rows_.push_back(std::move(r));
    }
    endResetModel();
}

void ArchiveModel::SetStatus(int row, std::int32_t code, const QString& status)
{
    ArchiveRow& r = rows_[static_cast<std::size_t>(row)];
    r.statusCode = code;
    r.status = status;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int ArchiveModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveModel::text(const ArchiveRow& r, int column) const
{
    switch (column) {
    case Subject: return r.subject;
    case From: return r.from;
    case To: return r.to;
    case Date: return r.date;
    case Size: return r.size;
    case Account: return r.account;
    case Status: return r.status;
    case MessageId: return ToScreen(r.messageId);
    case FullFrom: return r.fullFrom;
    default: return {};
    }
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ArchiveRow& r = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(r, index.column());
    case SortTextRole:
        return index.column() == Date ? QVariant(QString::number(r.dateDays)) : QVariant();
    case ImageIndexRole:
        return index.column() == Mark ? QVariant(r.statusCode) : QVariant();
    case StatusCodeRole:
        return r.statusCode;
    case MessageIdRole:
        return ToScreen(r.messageId);
    case Qt::ForegroundRole:
        return IsJunkCode(r.statusCode) ? QVariant(junkColor_) : QVariant(QColor(Qt::black));
    case Qt::FontRole:
        return r.statusCode == kCleanUnread || r.statusCode == kJunkUnread ? bold_ : regular_;
    case Qt::TextAlignmentRole:
        return index.column() == Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}

ArchiveSearch::ArchiveSearch(QObject* parent) : QSortFilterProxyModel(parent) {}

void ArchiveSearch::SetSearchText(const QString& text)
{
    if (text == search_)
        return;
    search_ = text;
    invalidateRowsFilter();
}

bool ArchiveSearch::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (search_.isEmpty() || sourceParent.isValid())
        return true;
    const auto* model = static_cast<const ArchiveModel*>(sourceModel());
    const ArchiveRow& r = model->Row(sourceRow);
    return r.subject.contains(search_, Qt::CaseInsensitive) || r.from.contains(search_, Qt::CaseInsensitive)
           || r.fullFrom.contains(search_, Qt::CaseInsensitive) || r.account.contains(search_, Qt::CaseInsensitive);
}

}  // namespace brimwell::ui
