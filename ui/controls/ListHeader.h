#pragma once

#include <QHeaderView>

namespace brimwell::ui {

class TvxListView;

// The column header of a TvxListView: keeps the fixed leading columns from
// being dragged or having columns dropped before them, keeps the right edge
// free for the auto-sized last column, and resizes through a track line
// drawn over the rows when the list asks for one.
class ListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ListHeader(TvxListView* view);

    // The column whose right divider lies under x (header coordinates), or -1.
    int HandleAt(int x) const;
    bool Tracking() const { return tracking_ >= 0; }

signals:
    void BeginColumnResize(int column, int width);
    void ColumnResize(int column, int width);
    void EndColumnResize(int column, int width);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool resizeRefused(int column, int x) const;
    void onSectionMoved(int logical, int oldVisual, int newVisual);
    int trackedWidth(int x) const;

    TvxListView* view_;
    int tracking_ = -1;    // the column being resized through the track line
    bool reverting_ = false;
};

}  // namespace brimwell::ui
