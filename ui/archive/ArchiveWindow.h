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
class QTreeView;

namespace brimwell::ui {

// "Archive": every message of the local archive, searched, read, marked
// junk or clean, deleted, and compacted away.
class TfrmArchive : public QDialog {
    Q_OBJECT
public:
    explicit TfrmArchive(Engine& engine, QWidget* parent = nullptr);

    // Modal; the engine knows the archive is open while it shows.
    int ShowArchive();
    // Refills from the index (after every delete and on every showing).
    void Fill();
    // The message font, on the list and its rows.
    void SetListFont(const QFont& font);

    ArchiveModel& Model() { return *model_; }
    ArchiveSearch& Search() { return *search_; }
    QTreeView& List() { return *lvArchive; }

    // The no-selection check of the commands, also for the viewer.
    bool RequireSelection(const QString& title);
    // The selected rows, as rows of the model (not of the view).
    std::vector<int> SelectedRows() const;

    void TBReadClick();
    void TBJunkClick();
    void TBDeleteClick();
    void TBDeleteAllClick();
    void TBCompactClick();

signals:
    // Opens a message in the viewer; without a receiver the stored text is
    // shown as it is.
    void ReadMessage(const QString& messageId);
    void ComposeNew();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolBar* makeToolBar();
    void makeStatusBar(QLayout* layout);
    void RefreshCounts();
    void setStatus(const QString& text);
    void selectionStatus();
    void showStoredText(const std::string& messageId);
    void restoreState();
    void saveState() const;

    ArchiveStore store_;
    ArchiveModel* model_;
    ArchiveSearch* search_;
    QLineEdit* edtSearch;
    QTreeView* lvArchive;
    std::array<QLabel*, 6> panels_{};
    QProgressBar* progress_;
    QString archiveStatus_;
};

// The window-state group of the archive, and its designed column widths.
inline constexpr const char* kArchiveStateGroup = "Archive";
inline constexpr std::array<int, 10> kArchiveColumnWidths = {20, 175, 100, 100, 86, 50, 74, 61, 0, 0};

}  // namespace brimwell::ui
