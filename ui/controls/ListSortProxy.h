#pragma once

#include <QList>
#include <QSortFilterProxyModel>

namespace brimwell::ui {

// The order of a TvxListView's rows: the cells' texts (or their SortTextRole)
// in natural order (or ASCII case-insensitive), ties broken by the cells' images (the row's
// image for cells without one).
class ListSortProxy : public QSortFilterProxyModel {
public:
    explicit ListSortProxy(QObject* parent = nullptr);
    void SetUseNaturalSort(bool on) { natural_ = on; }
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    static int imageOf(const QModelIndex& cell);
    static QString keyOf(const QModelIndex& cell);
    bool natural_ = true;
    // Each row's text and image of the sorted column, read once per sort
    // instead of twice per comparison.
    QList<QString> keys_;
    QList<int> images_;
};

}  // namespace brimwell::ui
