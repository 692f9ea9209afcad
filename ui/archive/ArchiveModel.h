#pragma once

#include "settings/Font.h"
#include "store/MailMessages.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QSortFilterProxyModel>

#include <vector>

namespace brimwell::ui {

// One listed index entry, with the texts of its cells made once.
struct ArchiveRow {
    std::string messageId;
    std::int32_t statusCode = 0;
    std::int32_t dateDays = 0;
    std::int32_t sizeKb = 0;
    QString subject, from, to, date, size, account, status, fullFrom;
    bool notSent = false;       // a copy whose send failed: "Not sent"
    bool canSendAgain = false;  // and its text is in the archive
};

// The archive's rows: every listed index entry, ten columns.
class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Mark, Subject, From, To, Date, Size, Account, Status, MessageId, FullFrom, ColumnCount };
    enum Role {
        StatusCodeRole = Qt::UserRole + 16,  // the row's status code: 0 to 3
        MessageIdRole,
    };

    explicit ArchiveModel(QObject* parent = nullptr);

    // Rows for the entries the archive lists, in index order.
    void Fill(const TvxMailMessages& index, bool archiveMessages, DateTime today);
    void SetJunkColor(QColor color) { junkColor_ = color; }
    // The message font; unread rows get it in bold.
    void SetRowFont(const QFont& font);
    const ArchiveRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // A toggled row: new code and status text.
    void SetStatus(int row, std::int32_t code, const QString& status);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QVariant text(const ArchiveRow& r, int column) const;

    std::vector<ArchiveRow> rows_;
    QColor junkColor_ = QColor(128, 0, 0);
    QFont regular_, bold_;
};

// The rows whose subject, sender or account hold the search text, in any
// case. Only a filter: the list sorts what it lets through.
class ArchiveSearch : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ArchiveSearch(QObject* parent = nullptr);
    void SetSearchText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString search_;
};

}  // namespace brimwell::ui
