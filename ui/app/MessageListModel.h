#pragma once

#include "check/MessageRow.h"
#include "controls/ListRoles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>

#include <cstdint>
#include <vector>

namespace brimwell::ui {

// The main list's rows: one row per message on the servers, eight columns,
// junk in its colour, unread in bold. A copy of the engine's rows, kept on
// the window thread from the engine's notices, each of which names the
// position and brings the row as it now is.
class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Status, Subject, From, Date, Size, Account, MessageID, FullFrom, ColumnCount };
    enum Role {
        SerialRole = ImageIndexRole + 1,  // the row's serial (qulonglong)
        StatusCodeRole,                   // the status code: odd is junk, 2 and 3 read
    };

    explicit MessageListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetJunkColor(const QColor& colour);
    void SetRowFont(const QFont& font);
    std::uint64_t SerialAt(int row) const;
    const std::vector<MessageRow>& Rows() const { return rows_; }
    // The row with this serial, or nothing when it is no longer listed.
    const MessageRow* RowBySerial(std::uint64_t serial) const;

    // What decided the row's status, for its tool tip and the viewer: the
    // classifier's explanation, and whether the status is the user's.
    static QString Explanation(const MessageRow& row);

    // The engine's row notices.
    void Clear();
    void Add(int position, const MessageRow& row);
    void Remove(int position);
    void Change(int position, const MessageRow& row);

private:
    QVariant text(int row, int column) const;

    std::vector<MessageRow> rows_;
    QColor junkColor_ = QColor(128, 0, 0);
    QFont regular_, bold_;
};

}  // namespace brimwell::ui
