#pragma once

#include "archive/ArchiveModel.h"
#include "archive/ArchiveStore.h"

#include <QDialog>

#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QToolBar;

namespace brimwell::ui {

class EngineHost;
class TvxListView;
class TvxWinRestore;

// "Archive": every message of the local archive, searched, read, marked
// junk or clean, deleted, and compacted away.
class TfrmArchive : public QDialog {
    Q_OBJECT
public:
    explicit TfrmArchive(EngineHost& engine, QWidget* parent = nullptr);

    // Shows the window, or brings it to the front when it is open already.
    // It is not modal: the windows it opens (compose, viewer) take input
    // beside it. The engine knows the archive is open while it shows; the
    // owner learns of its closing from finished().
    void ShowArchive();
    // Refills from the index (after every delete and at every opening);
    // the rows arrive from the engine's thread, then Filled() is emitted.
    void Fill();
    // The message font, on the list and its rows.
    void SetListFont(const QFont& font);

    ArchiveModel& Model() { return *model_; }
    TvxListView& List() { return *lvArchive; }

    // The no-selection check of the commands, also for the viewer.
    bool RequireSelection(const QString& title);
    // The selected rows, as rows of the model (not of the view), in order.
    std::vector<int> SelectedRows() const;

    void TBReadClick();
    void TBJunkClick();
    void TBDeleteClick();
    void TBDeleteAllClick();
    void TBCompactClick();
    // The copy of a failed send, selected, goes again as it was written.
    void TBSendAgainClick();

signals:
    // Opens a message in the viewer; without a receiver the stored text is
    // shown as it is.
    void ReadMessage(const QString& messageId);
    void ComposeNew();
    // The rows of the latest Fill() are in the list.
    void Filled();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* makeToolBar();
    void makeStatusBar(QLayout* layout);
    void RefreshCounts();
    void showCounts(const ArchiveCounts& counts);
    void showText(const QString& text);
    void setStatus(const QString& text);
    void selectionStatus();
    void showStoredText(const std::string& messageId);
    void keepLayout();
    int modelRow(const QModelIndex& viewIndex) const;
    // The row a command on one message acts on: the focused row when it is
    // selected, else the first selected; -1 without a selection.
    int commandRow() const;
    void enableSendAgain();

    ArchiveStore store_;
    ArchiveModel* model_;
    QLineEdit* edtSearch;
    TvxListView* lvArchive;
    TvxWinRestore* vxWinRestore1;
    std::array<QLabel*, 6> panels_{};
    QProgressBar* progress_;
    QAction* sendAgain_ = nullptr;
    QString archiveStatus_;
    std::uint64_t filling_ = 0;
};

// The window-state group of the archive.
inline constexpr const char* kArchiveStateGroup = "Archive";

}  // namespace brimwell::ui
