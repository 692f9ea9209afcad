#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;

namespace brimwell::ui {

// The list a viewed message belongs to: the main window's message list, or
// the archive window's list (archive mode). Rows are rows of the view as
// shown (sorted, searched), read afresh on every call: the lists change
// while the engine lets events run.
class ViewSource {
public:
    struct Columns {
        int messageId;
        int account;
        int statusCodeRole;  // odd codes are junk
    };
    // What only the owner of the list can do.
    struct Commands {
        std::function<bool(const QString& title)> requireSelection;
        std::function<void()> toggleJunk;  // the selected rows
        // The archive's rows after a change of the index (archive mode).
        std::function<void()> refill;
        std::function<void(const std::string& id, bool junk)> setStatus;
        // The row of a message the viewer opened shows it read (archive
        // mode; the main list hears it from the engine).
        std::function<void(const std::string& id)> markRead;
        // The learnt junk probability of a row, when the check gave one.
        std::function<std::optional<double>(int row)> learned;
        // What decided the row's status, in words, when the check said.
        std::function<QString(int row)> why;
    };

    ViewSource(QAbstractItemView* view, Columns columns, Commands commands, bool archive);

    bool IsArchive() const { return archive_; }
    int Count() const;
    // The focused row when it is selected, else the first selected row, or -1.
    int Current() const;
    // Selects and focuses one row and scrolls it into view.
    void Select(int row);
    int RowOf(const std::string& messageId) const;
    std::string MessageId(int row) const;
    std::string Account(int row) const;
    bool IsJunk(int row) const;
    std::optional<double> Learned(int row) const;
    QString Why(int row) const;

    bool RequireSelection(const QString& title) const { return commands_.requireSelection(title); }
    void ToggleJunk() const { commands_.toggleJunk(); }
    void Refill() const;
    void SetStatus(const std::string& id, bool junk) const;
    void MarkRead(const std::string& id) const;
    QAbstractItemView* View() const { return view_; }

private:
    QString cell(int row, int column) const;

    QAbstractItemView* view_;
    Columns columns_;
    Commands commands_;
    bool archive_;
};

}  // namespace brimwell::ui
