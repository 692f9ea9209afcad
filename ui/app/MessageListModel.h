#pragma once

#include "controls/ListRoles.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>

#include <cstdint>

namespace brimwell {
class Engine;
}

namespace brimwell::ui {

// The main list's rows as the engine holds them: one row per message on the
// servers, eight columns, junk in its colour, unread in bold. It reads the
// engine's rows on demand; the engine's notices (through the observer
// adapter) bracket every change with the begin/end calls below.
class MessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Status, Subject, From, Date, Size, Account, MessageID, FullFrom, ColumnCount };
    enum Role {
        SerialRole = ImageIndexRole + 1,  // the row's serial (qulonglong)
        StatusCodeRole,                   // the status code: odd is junk, 2 and 3 read
    };

    explicit MessageListModel(const Engine& engine, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetJunkColor(const QColor& colour);
    void SetRowFont(const QFont& font);
    std::uint64_t SerialAt(int row) const;

    // The engine's row notices.
    void AboutToClear() { beginResetModel(); }
    void Cleared() { endResetModel(); }
    void AboutToAdd(int position) { beginInsertRows({}, position, position); }
    void Added() { endInsertRows(); }
    void AboutToRemove(int position) { beginRemoveRows({}, position, position); }
    void Removed() { endRemoveRows(); }
    void Changed(int position);

private:
    QVariant text(int row, int column) const;

    const Engine& engine_;
    QColor junkColor_ = QColor(128, 0, 0);
    QFont regular_, bold_;
};

}  // namespace brimwell::ui
