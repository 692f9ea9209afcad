/*
 * Takes over mouse handling on column dividers for a TvxListView. Presses that the list refuses
 * are swallowed. When the list wants a track line, the header runs the resize itself: it moves a
 * line in the list and emits the Begin, ongoing and End resize signals. Otherwise Qt's own
 * resizing follows BeginColumnResize. Presses on fixed columns turn off section moving for that
 * press, and onSectionMoved undoes any move that touches the fixed range.
 */
#include "controls/ListHeader.h"

#include "controls/TvxListView.h"

#include <QMouseEvent>
#include <QStyle>

namespace brimwell::ui {

namespace {
// With the last column auto-sized, its right edge belongs to the list, not
// to the user.
constexpr int kRightEdgeMargin = 15;
}  // namespace

ListHeader::ListHeader(TvxListView* view) : QHeaderView(Qt::Horizontal, view), view_(view)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionMoved, this, &ListHeader::onSectionMoved);
}

// Walks visual columns from the last back, so where two grip zones overlap the later column wins.
// Hidden and zero-width sections are skipped.
int ListHeader::HandleAt(int x) const
{
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    for (int visual = count() - 1; visual >= 0; --visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical) || sectionSize(logical) == 0)
            continue;
        const int right = sectionViewportPosition(logical) + sectionSize(logical);
        if (x >= right - grip && x <= right + grip)
            return logical;
    }
    return -1;
}

// A locked list and fixed columns never resize. With AutoSizeLastColumn on, a press within 15
// pixels of the header's right edge is also refused, whichever divider it hit.
bool ListHeader::resizeRefused(int column, int x) const
{
    if (view_->LockColumns() || column < view_->FixedColumns())
        return true;
    return view_->AutoSizeLastColumn() && x > width() - kRightEdgeMargin;
}

// The width is the distance from the tracked column's left edge to x, never below the header's
// minimum section size; a left edge of 100, x of 90 and minimum of 8 give 8.
int ListHeader::trackedWidth(int x) const
{
    return std::max(minimumSectionSize(), x - sectionViewportPosition(tracking_));
}

void ListHeader::mousePressEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x();
    const int handle = e->button() == Qt::LeftButton ? HandleAt(x) : -1;
    if (handle >= 0) {
        if (resizeRefused(handle, x)) {
            e->accept();
            return;
        }
        // BeginColumnResize is emitted in both resize paths. Only with a track line does the
        // header keep the drag: tracking_ makes the move and release handlers take over, and the
        // section itself is resized only on release.
        emit BeginColumnResize(handle, sectionSize(handle));
        if (view_->TrackLine()) {
            tracking_ = handle;
            view_->ShowTrackLine(x);
            e->accept();
            return;
        }
        // Without a track line, Qt's own divider drag resizes the column live.
        QHeaderView::mousePressEvent(e);
        return;
    }
    // A fixed column can be clicked (to sort) but not dragged away.
    const int logical = logicalIndexAt(x);
    if (logical >= 0 && logical < view_->FixedColumns()) {
        // Switching moving off for just this press lets Qt handle the click, for example to sort,
        // without starting a drag of a fixed column.
        setSectionsMovable(false);
        QHeaderView::mousePressEvent(e);
        setSectionsMovable(true);
        return;
    }
    QHeaderView::mousePressEvent(e);
}

void ListHeader::mouseMoveEvent(QMouseEvent* e)
{
    const int x = e->position().toPoint().x();
    // While tracking, Qt's own move handling is skipped entirely, so it cannot start a drag or a
    // live resize.
    if (tracking_ >= 0) {
        view_->ShowTrackLine(sectionViewportPosition(tracking_) + trackedWidth(x));
        emit ColumnResize(tracking_, trackedWidth(x));
        return;
    }
    QHeaderView::mouseMoveEvent(e);
    const int handle = HandleAt(x);
    // Clears any resize cursor Qt set over a divider whose resize would be refused.
    if (handle >= 0 && resizeRefused(handle, x))
        unsetCursor();
}

void ListHeader::mouseReleaseEvent(QMouseEvent* e)
{
    if (tracking_ >= 0) {
        const int column = tracking_;
        const int width = trackedWidth(e->position().toPoint().x());
        // The track line is cleared before the single real resize, which happens here with the
        // width at release.
        tracking_ = -1;
        view_->ShowTrackLine(-1);
        resizeSection(column, width);
        emit EndColumnResize(column, width);
        return;
    }
    QHeaderView::mouseReleaseEvent(e);
}

// Nothing may land before the fixed columns; a drop there is undone.
void ListHeader::onSectionMoved(int logical, int oldVisual, int newVisual)
{
    // Ignores the sectionMoved signal that the reverting moveSection itself emits.
    if (reverting_)
        return;
    const int fixed = view_->FixedColumns();
    // A move is reverted when the moved column is fixed or lands in the fixed range. With 2 fixed
    // columns, dropping column 4 at visual 1 moves it back to oldVisual.
    if (logical < fixed || newVisual < fixed) {
        reverting_ = true;
        moveSection(newVisual, oldVisual);
        reverting_ = false;
    }
}

}  // namespace brimwell::ui
