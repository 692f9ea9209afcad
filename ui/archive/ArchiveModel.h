#pragma once

#include "settings/Font.h"
#include "store/MailMessages.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

namespace brimwell::ui {

// What the window needs of a listed entry for its commands.
struct ArchiveRow {
    std::string messageId;
    std::int32_t statusCode = 0;
    QString status;             // "Clean", "Junk", "Sent", "Not sent"
    bool notSent = false;       // a copy whose send failed
    bool canSendAgain = false;  // and its text is in the archive
};

// The archive's rows: every listed index entry that holds the search text,
// ten columns.
//
// The rows are read from a copy of the index as they are shown: the model
// keeps that copy (shared, never changed) and the positions of the rows'
// entries, 4 bytes a row, so that an archive of a million entries lists at
// once and only the rows on screen are ever read. A toggle changes the
// row's code and status here until the next fill brings the index's.
class ArchiveModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Mark, Subject, From, To, Date, Size, Account, Status, MessageId, FullFrom, ColumnCount };
    enum Role {
        StatusCodeRole = Qt::UserRole + 16,  // the row's status code: 0 to 3
        MessageIdRole,
    };

    explicit ArchiveModel(QObject* parent = nullptr);

    // Rows for the entries the archive lists, in index order, the search
    // kept.
    void Fill(std::shared_ptr<const TvxMailMessages> index, bool archiveMessages, DateTime today);
    // Keeps the rows whose subject, sender (name or address) or account
    // hold the text, in any case; every listed row for an empty text. The
    // rows that stay keep their selection.
    void SetSearchText(const QString& text);
    void SetJunkColor(QColor color) { junkColor_ = color; }
    // The message font; unread rows get it in bold.
    void SetRowFont(const QFont& font);
    ArchiveRow Row(int row) const;
    // A toggled row: new code and status text.
    void SetStatus(int row, std::int32_t code, const QString& status);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // A toggled row's code and status, by entry position.
    struct Toggled {
        std::int32_t code;
        QString status;
    };

    std::uint32_t entryOf(int row) const { return shown_[static_cast<std::size_t>(row)]; }
    std::int32_t codeOf(std::uint32_t entry) const;
    QString statusOf(std::uint32_t entry) const;
    bool notSent(std::uint32_t entry) const;
    QVariant text(std::uint32_t entry, int column) const;
    std::vector<std::uint32_t> matching(const QString& text, const std::vector<std::uint32_t>& among) const;
    void show(std::vector<std::uint32_t> rows);

    std::shared_ptr<const TvxMailMessages> index_;
    std::vector<std::uint32_t> listed_;  // the entries the archive lists
    std::vector<std::uint32_t> shown_;   // those the search keeps: the rows
    QString search_;
    DateTime today_ = 0;
    std::unordered_map<std::uint32_t, Toggled> toggled_;
    mutable QHash<std::int32_t, QString> dates_;  // an archive holds far fewer days than messages
    QColor junkColor_ = QColor(128, 0, 0);
    QFont regular_, bold_;
};

}  // namespace brimwell::ui
