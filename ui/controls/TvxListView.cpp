/*
 * A table view that always shows its rows through its own ListSortProxy, with a ListHeader and a
 * ListRowDelegate. Callers give the source model through SetSourceModel and convert rows with
 * SourceRow and ViewRow. Besides sorting on header clicks, it paints a wallpaper under the rows
 * and a message over an empty list. It stretches the last visible column to fill the viewport and
 * stores column order and widths as comma-separated texts. It draws the header's resize track line
 * and pops up a hint with a cell's full text when the column cuts it off.
 */
#include "controls/TvxListView.h"

#include "controls/ListHeader.h"
#include "controls/ListRowDelegate.h"
#include "controls/ListSortProxy.h"

#include <QLabel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace brimwell::ui {

namespace {
constexpr int kEmptyMsgTop = 30;
constexpr int kHintEdge = 3;        // no hint this close to the list's edges
constexpr int kHintMaxWidth = 400;
constexpr QPoint kHintOffset(-30, 20);
constexpr int kHintShowMs = 1800;
constexpr int kMaxAutoSizeColumns = 30;
}  // namespace

TvxListView::TvxListView(QWidget* parent)
    : QTableView(parent), header_(new ListHeader(this)), proxy_(new ListSortProxy(this)),
      hint_(new QLabel(this, Qt::ToolTip))
{
    setHorizontalHeader(header_);
    header_->setMinimumSectionSize(8);  // a status column is narrower than Qt's default minimum
    // Tab moves on to the next control, as in every other list of the program.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // The row height is set once here, from the font at construction, as the font height plus 6
    // pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setItemDelegate(new ListRowDelegate(this));
    setMouseTracking(true);
    setIconSize(QSize(16, 16));
    // The proxy stays the view's model for the list's whole life; SetSourceModel only swaps what
    // it wraps.
    QTableView::setModel(proxy_);

    // The hint is a tool-tip window owned by the list, styled as a framed label and hidden until
    // updateHint shows it.
    hint_->setObjectName(QStringLiteral("ListHint"));
    hint_->setWordWrap(true);
    hint_->setMargin(2);
    hint_->setForegroundRole(QPalette::ToolTipText);
    hint_->setBackgroundRole(QPalette::ToolTipBase);
    hint_->setAutoFillBackground(true);
    hint_->setFrameShape(QFrame::Box);
    hint_->hide();
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHintShowMs);
    // A shown hint hides itself 1800 ms later, and each new hint restarts the timer.
    connect(&hideTimer_, &QTimer::timeout, hint_, &QWidget::hide);

    // A header click sorts only when sortColumns_ is set.
    connect(header_, &QHeaderView::sectionClicked, this, [this](int column) {
        if (sortColumns_)
            Sort(column);
    });
    // Any column resize, the user's included, refits the last column, while a change in column
    // count reapplies the resize modes to the new columns.
    connect(header_, &QHeaderView::sectionResized, this, [this] { AutoSizeLastCol(); });
    connect(header_, &QHeaderView::sectionCountChanged, this, [this] { applyResizeModes(); });
}

void TvxListView::SetSourceModel(QAbstractItemModel* model)
{
    proxy_->setSourceModel(model);
    // Resize modes belong to each section, so they are reapplied for the new model's columns.
    applyResizeModes();
    AutoSizeLastCol();
}

QAbstractItemModel* TvxListView::SourceModel() const { return proxy_->sourceModel(); }

// Maps a row of the sorted view to its source row; a row outside the view gives -1.
int TvxListView::SourceRow(int viewRow) const { return proxy_->mapToSource(proxy_->index(viewRow, 0)).row(); }

int TvxListView::ViewRow(int sourceRow) const
{
    if (!proxy_->sourceModel())
        return -1;
    return proxy_->mapFromSource(proxy_->sourceModel()->index(sourceRow, 0)).row();
}

// The rows come back in view order, top to bottom, each mapped to its source row, so they need not
// be ascending.
QList<int> TvxListView::SelectedSourceRows() const
{
    QList<int> viewRows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        viewRows.append(index.row());
    std::sort(viewRows.begin(), viewRows.end());
    QList<int> rows;
    rows.reserve(viewRows.size());
    for (int row : viewRows)
        rows.append(SourceRow(row));
    return rows;
}

void TvxListView::SetImages(const QList<QIcon>& images)
{
    images_ = images;
    viewport()->update();
}

void TvxListView::SetEmptyMsg(const QString& text)
{
    emptyMsg_ = text;
    viewport()->update();
}

void TvxListView::SetShowEmptyMsg(bool on)
{
    showEmptyMsg_ = on;
    viewport()->update();
}

void TvxListView::SetWallpaper(const QPixmap& picture)
{
    wallpaper_ = picture;
    viewport()->update();
}

void TvxListView::SetShowWallpaper(bool on)
{
    showWallpaper_ = on;
    viewport()->update();
}

void TvxListView::SetWallpaperTile(bool on, int xPos, int yPos)
{
    wallpaperTile_ = on;
    wallpaperX_ = xPos;
    wallpaperY_ = yPos;
    viewport()->update();
}

void TvxListView::SetAutoSizeLastColumn(bool on)
{
    autoSizeLast_ = on;
    // Reapplies the scroll bar policy, because an auto-sized last column also hides the horizontal
    // scroll bar.
    SetHideHorzScrollBar(hideHorzScrollbar_);
    if (on)
        AutoSizeLastCol();
}

void TvxListView::SetColumnShading(bool on)
{
    columnShading_ = on;
    viewport()->update();
}

void TvxListView::SetHideHorzScrollBar(bool on)
{
    hideHorzScrollbar_ = on;
    setHorizontalScrollBarPolicy(on || autoSizeLast_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

void TvxListView::SetLockColumns(bool on)
{
    lockColumns_ = on;
    applyResizeModes();
}

void TvxListView::SetFixedColumns(int count)
{
    // The count is clamped to the number of columns. With no columns yet, it is kept as given
    // (only a negative becomes 0), so it takes effect once columns exist.
    fixedColumns_ = std::clamp(count, 0, std::max(0, header_->count()));
    if (header_->count() == 0)
        fixedColumns_ = std::max(0, count);
    applyResizeModes();
}

void TvxListView::SetUseNaturalSort(bool on)
{
    naturalSort_ = on;
    proxy_->SetUseNaturalSort(on);
}

// Fixed and locked columns cannot be resized by the user, nor fitted by a
// double click on their divider.
void TvxListView::applyResizeModes()
{
    for (int c = 0; c < header_->count(); ++c) {
        const bool fixed = lockColumns_ || c < fixedColumns_;
        header_->setSectionResizeMode(c, fixed ? QHeaderView::Fixed : QHeaderView::Interactive);
    }
}

void TvxListView::Sort(int column)
{
    hideHint();
    // A new column always sorts ascending. The same column flips to descending only when it was
    // ascending, so a descending column's next click goes ascending again.
    const bool ascending = !(column == sortColumn_ && sortAscending_);
    DoSort(column, ascending);
}

void TvxListView::DoSort(int column, bool ascending)
{
    // BeforeSortColumn is emitted before the state changes, so its handlers still see the previous
    // sort column and direction.
    emit BeforeSortColumn(column, ascending);
    sortColumn_ = column;
    sortAscending_ = ascending;
    showSortArrow();
    proxy_->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    emit AfterSortColumn(column, ascending);
}

void TvxListView::RedoSort()
{
    // Re-sorts by the stored column and direction without emitting signals; the proxy does not
    // re-sort by itself when rows change.
    if (sortColumn_ >= 0)
        proxy_->sort(sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TvxListView::RemoveSortIcon()
{
    sortColumn_ = -1;
    sortAscending_ = true;
    showSortArrow();
    // Sorting by -1 returns the proxy to the source model's row order.
    proxy_->sort(-1);
}

// The first column never shows an arrow.
void TvxListView::showSortArrow()
{
    // A sort column outside the header's columns also hides the arrow.
    const bool shown = sortColumn_ > 0 && sortColumn_ < header_->count();
    header_->setSortIndicatorShown(shown);
    if (shown)
        header_->setSortIndicator(sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    viewport()->update();
}

void TvxListView::AutoSizeLastCol()
{
    // Until shown the list has no real width to fill.
    if (!autoSizeLast_ || autoSizing_ || header_->count() == 0 || !isVisible())
        return;
    int sum = 0, last = -1;
    // Looks at the first 30 visual columns only, counting hidden ones as 0. The last one with a
    // width gets the room left over: a 500-pixel viewport with 100+150+120 widens the third column
    // by 130.
    const int shown = std::min(header_->count(), kMaxAutoSizeColumns);
    for (int visual = 0; visual < shown; ++visual) {
        const int logical = header_->logicalIndex(visual);
        const int width = header_->isSectionHidden(logical) ? 0 : header_->sectionSize(logical);
        if (width > 0) {
            sum += width;
            last = logical;
        }
    }
    const int client = viewport()->width();
    // It only widens: when the columns already overflow the viewport, nothing shrinks.
    if (last >= 0 && sum < client) {
        // autoSizing_ stops the re-entry through sectionResized that this resizeSection triggers.
        autoSizing_ = true;
        header_->resizeSection(last, header_->sectionSize(last) + client - sum);
        autoSizing_ = false;
    }
}

QString TvxListView::ColumnOrderText() const
{
    QStringList parts;
    // Lists logical indexes in visual order, giving "0,2,1" when columns 1 and 2 have been
    // swapped.
    for (int visual = 0; visual < header_->count(); ++visual)
        parts.append(QString::number(header_->logicalIndex(visual)));
    return parts.join(QLatin1Char(','));
}

QString TvxListView::ColumnWidthText() const
{
    QStringList parts;
    // Widths are listed by logical column, with hidden columns as 0, which SetColumnWidth reads
    // back as hidden.
    for (int c = 0; c < header_->count(); ++c)
        parts.append(QString::number(header_->isSectionHidden(c) ? 0 : header_->sectionSize(c)));
    return parts.join(QLatin1Char(','));
}

namespace {
// The numbers of a stored layout text; nothing when one is not a number.
std::optional<QList<int>> numbers(const QString& text)
{
    QList<int> values;
    // Parts are trimmed, so " 3, 4" parses. An empty text splits into one empty part, which fails.
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int v = part.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        values.append(v);
    }
    return values;
}
}  // namespace

bool TvxListView::SetColumnOrderText(const QString& text)
{
    const auto order = numbers(text);
    if (!order)
        return false;
    const int n = header_->count();
    // Numbers past the column count are ignored, and the rest must hold each of 0 to n-1 exactly
    // once. With 3 columns, "2,0,1,5" uses "2,0,1", while "0,0,1" and "0,1" fail.
    QList<int> wanted = order->mid(0, n);
    QList<int> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() != n)
        return false;  // not an order of these columns
    for (int i = 0; i < n; ++i) {
        if (sorted[i] != i)
            return false;
    }
    // Placing wanted[v] at visual v in increasing order never disturbs the positions already
    // placed, because each moved column comes from position v or later.
    for (int visual = 0; visual < n; ++visual)
        header_->moveSection(header_->visualIndex(wanted[visual]), visual);
    return true;
}

bool TvxListView::SetColumnWidthText(const QString& text, int count)
{
    const auto widths = numbers(text);
    if (!widths)
        return false;
    // Applies at most `count` widths, and no more than the text or the header has; a negative
    // width becomes 0, which hides the column. A text with fewer widths than columns still returns
    // true.
    for (int c = 0; c < std::min<int>({count, int(widths->size()), header_->count()}); ++c)
        SetColumnWidth(c, std::max(0, widths->at(c)));
    return true;
}

void TvxListView::SetColumnWidth(int column, int width)
{
    // Width 0 hides the column but keeps its previous size for when it is shown again.
    header_->setSectionHidden(column, width == 0);
    if (width > 0)
        header_->resizeSection(column, width);
}

void TvxListView::ShowTrackLine(int x)
{
    // An x of -1 removes the line; paintEvent draws a dotted line for any x from 0 up.
    trackLineX_ = x;
    viewport()->update();
}

void TvxListView::paintEvent(QPaintEvent* e)
{
    // The wallpaper is painted under the table, and the empty message and track line are painted
    // over it.
    paintWallpaper();
    QTableView::paintEvent(e);
    paintEmptyMessage();
    if (trackLineX_ >= 0) {
        QPainter p(viewport());
        p.setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        p.drawLine(trackLineX_, 0, trackLineX_, viewport()->height());
    }
}

void TvxListView::paintWallpaper()
{
    if (!showWallpaper_ || wallpaper_.isNull())
        return;
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    if (wallpaperTile_) {
        // Tiled, the offset is a percentage of the picture's size, so xPos 50 on a 200-pixel
        // picture shifts it 100 pixels. Untiled, the picture sits in the viewport's bottom-right
        // corner at its device-independent size.
        const QPoint offset(wallpaper_.width() * wallpaperX_ / 100, wallpaper_.height() * wallpaperY_ / 100);
        p.drawTiledPixmap(area, wallpaper_, offset);
    } else {
        const QSize size = wallpaper_.deviceIndependentSize().toSize();
        p.drawPixmap(QRect(area.bottomRight() - QPoint(size.width(), size.height()) + QPoint(1, 1), size), wallpaper_);
    }
}

void TvxListView::paintEmptyMessage()
{
    // Counts the proxy's rows, so the message shows whenever the view shows no rows.
    if (!showEmptyMsg_ || (model() && model()->rowCount() > 0))
        return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::WindowText));
    const int textWidth = p.fontMetrics().horizontalAdvance(emptyMsg_);
    // The message is centred on the list's width() and placed 30 pixels down from the viewport's
    // top.
    p.drawText(QPoint((width() - textWidth) / 2, kEmptyMsgTop + p.fontMetrics().ascent()), emptyMsg_);
}

void TvxListView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    AutoSizeLastCol();
}

void TvxListView::updateGeometries()
{
    QTableView::updateGeometries();
    // Geometry changes, such as scroll bars appearing, also refit the last column.
    AutoSizeLastCol();
}

void TvxListView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // After a scroll the cell under a shown hint has moved, so the hint is hidden.
    hideHint();
}

void TvxListView::mouseMoveEvent(QMouseEvent* e)
{
    QTableView::mouseMoveEvent(e);
    updateHint(e->position().toPoint());
}

void TvxListView::leaveEvent(QEvent* e)
{
    QTableView::leaveEvent(e);
    hideHint();
}

void TvxListView::hideHint()
{
    hint_->hide();
    hintText_.clear();
}

// A hint shows the whole text of a cell the column cuts off, for a while.
void TvxListView::updateHint(const QPoint& pos)
{
    const QRect area = viewport()->rect();
    // The 3-pixel bands along the top, right and bottom edges never show a hint; the left edge is
    // not checked.
    if (pos.y() < kHintEdge || pos.x() > area.right() - kHintEdge || pos.y() > area.bottom() - kHintEdge) {
        hideHint();
        return;
    }
    const QModelIndex index = indexAt(pos);
    // Column 0 never gets a hint.
    if (!index.isValid() || index.column() == 0) {
        hideHint();
        return;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    // The same text as the current hint leaves it in place without restarting its timer. Once
    // hideHint clears hintText_, that text can show again.
    if (text == hintText_)
        return;
    const QVariant fontValue = index.data(Qt::FontRole);
    const QFontMetrics metrics(fontValue.isValid() ? fontValue.value<QFont>() : font());
    // A hint needs a text at least 8 pixels narrower than the column or wider still; a 100-pixel
    // column hints for texts 92 pixels wide or more.
    if (metrics.horizontalAdvance(text) < columnWidth(index.column()) - 8) {
        hideHint();
        return;
    }
    hintText_ = text;
    hint_->setText(text);
    hint_->setMaximumWidth(kHintMaxWidth);
    hint_->adjustSize();
    hint_->move(viewport()->mapToGlobal(pos) + kHintOffset);
    // With hints off, the label still takes the text and position, and hintText_ is set, but it
    // stays hidden.
    if (showHints_) {
        hint_->show();
        hideTimer_.start();
    }
}

}  // namespace brimwell::ui
