#pragma once

#include <QSortFilterProxyModel>

namespace brimwell::ui {

// The order of a TvxListView's rows: the cells' texts in natural order (or
// ASCII case-insensitive), ties broken by the cells' images (the row's
// image for cells without one).
class ListSortProxy : public QSortFilterProxyModel {
public:
    explicit ListSortProxy(QObject* parent = nullptr);
    void SetUseNaturalSort(bool on) { natural_ = on; }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    static int imageOf(const QModelIndex& cell);
    bool natural_ = true;
};

}  // namespace brimwell::ui
