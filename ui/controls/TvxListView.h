#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QTableView>
#include <QTimer>

class QLabel;

namespace brimwell::ui {

class ListHeader;
class ListSortProxy;

// The report list used for every list of rows: whole-row selection, rows
// drawn from the model's roles (see ListRoles.h), click-to-sort in natural
// order, fixed leading columns, an auto-sized last column, an empty text, a
// watermark, and a hint over cut-off cells. The rows come from a source
// model; the list shows them through its own sorting proxy, so views rows
// and model rows differ once sorted: use SourceRow and SelectedSourceRows.
class TvxListView : public QTableView {
    Q_OBJECT
public:
    explicit TvxListView(QWidget* parent = nullptr);

    void SetSourceModel(QAbstractItemModel* model);
    QAbstractItemModel* SourceModel() const;
    int SourceRow(int viewRow) const;
    int ViewRow(int sourceRow) const;
    // The selected rows of the source model, in the order the list shows them.
    QList<int> SelectedSourceRows() const;

    // Images drawn for the cells' ImageIndexRole.
    void SetImages(const QList<QIcon>& images);
    const QList<QIcon>& Images() const { return images_; }

    QString EmptyMsg() const { return emptyMsg_; }
    void SetEmptyMsg(const QString& text);
    bool ShowEmptyMsg() const { return showEmptyMsg_; }
    void SetShowEmptyMsg(bool on);
    // The watermark, drawn in the lower right corner, or tiled from the
    // offsets (percent of the picture) when WallpaperTile is set.
    void SetWallpaper(const QPixmap& picture);
    bool ShowWallpaper() const { return showWallpaper_; }
    void SetShowWallpaper(bool on);
    void SetWallpaperTile(bool on, int xPos = 0, int yPos = 0);
    bool AutoSizeLastColumn() const { return autoSizeLast_; }
    void SetAutoSizeLastColumn(bool on);
    bool ColumnShading() const { return columnShading_; }
    void SetColumnShading(bool on);
    bool HideHorzScrollbar() const { return hideHorzScrollbar_; }
    void SetHideHorzScrollBar(bool on);
    bool LockColumns() const { return lockColumns_; }
    void SetLockColumns(bool on);
    int FixedColumns() const { return fixedColumns_; }
    void SetFixedColumns(int count);
    bool SortColumns() const { return sortColumns_; }
    void SetSortColumns(bool on) { sortColumns_ = on; }
    bool UseNaturalSort() const { return naturalSort_; }
    void SetUseNaturalSort(bool on);
    bool TrackLine() const { return trackLine_; }
    void SetTrackLine(bool on) { trackLine_ = on; }
    // Hints over cells whose text is cut off.
    bool ShowHints() const { return showHints_; }
    void SetShowHints(bool on) { showHints_ = on; }

    // Sorting: Sort toggles the direction on the same column; RemoveSortIcon
    // puts the rows back in the order the model holds them, without arrow.
    void Sort(int column);
    void DoSort(int column, bool ascending);
    void RedoSort();
    void RemoveSortIcon();
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return sortAscending_; }

    // Widens the last visible column so no gap remains on the right; never
    // narrows it.
    void AutoSizeLastCol();

    // The column layout as text: the display order (the column shown at each
    // position) and the widths in column order, numbers joined by ",".
    QString ColumnOrderText() const;
    QString ColumnWidthText() const;
    // False when the text holds something that is not a column number.
    bool SetColumnOrderText(const QString& text);
    // Applies the widths of the first `count` columns (0 hides a column).
    bool SetColumnWidthText(const QString& text, int count);
    void SetColumnWidth(int column, int width);

    // The hint shown over a cut-off cell (for tests and the accessibility
    // tree); hidden when no hint shows.
    QLabel* HintWindow() const { return hint_; }
    void ShowTrackLine(int x);

signals:
    void BeforeSortColumn(int column, bool ascending);
    void AfterSortColumn(int column, bool ascending);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void paintWallpaper();
    void paintEmptyMessage();
    void updateHint(const QPoint& pos);
    void hideHint();
    void applyResizeModes();
    void showSortArrow();

    ListHeader* header_;
    ListSortProxy* proxy_;
    QList<QIcon> images_;
    QString emptyMsg_ = QStringLiteral("There are no items to display.");
    bool showEmptyMsg_ = false;
    QPixmap wallpaper_;
    bool showWallpaper_ = false, wallpaperTile_ = false;
    int wallpaperX_ = 0, wallpaperY_ = 0;
    bool autoSizeLast_ = false, columnShading_ = true, hideHorzScrollbar_ = false;
    bool lockColumns_ = false, sortColumns_ = false, naturalSort_ = true, trackLine_ = false;
    bool showHints_ = true;
    int fixedColumns_ = 0;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    bool autoSizing_ = false;
    int trackLineX_ = -1;
    QLabel* hint_;
    QString hintText_;
    QTimer hideTimer_;
};

}  // namespace brimwell::ui
