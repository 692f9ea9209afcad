// The main message list with 10,000 rows next to a bare QTableView over the
// same rows: filling it row by row as a check does, sorting by each column,
// and scrolling from top to bottom a page at a time with every page drawn.
// Run offscreen: QT_QPA_PLATFORM=offscreen build/bench/bench_listview [ROWS]

#include "app/MessageListModel.h"
#include "app/Icons.h"
#include "check/Engine.h"
#include "controls/TvxListView.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace brimwell;
using namespace brimwell::ui;

namespace {

// Row i is built deterministically, each column from i by its own formula, so both views get
// identical rows whose order matches no column and every sort has work to do.
MessageRow makeRow(int i)
{
    MessageRow r;
    r.StatusCode = (i * 7) % 4;
    r.Subject = "Subject number " + std::to_string((i * 7919) % 10007) + " about item " + std::to_string(i % 97);
    r.From = "Sender " + std::to_string((i * 31) % 503);
    r.Date = "2026-12-" + std::to_string(10 + i % 18);
    r.Size = std::to_string(1 + (i * 13) % 300) + "KB";
    r.Account = i % 3 == 0 ? "Work" : "Personal";
    r.MessageID = "uid" + std::to_string(i);
    r.FullFrom = r.From + " <sender" + std::to_string(i) + "@example.org>";
    return r;
}

// The observer the window's adapter would be: row notices to the model.
class ModelFeeder : public QuietObserver {
public:
    MessageListModel* model = nullptr;
    // Hands each row the engine reports to the model at the engine's position; model must be set
    // before the first row arrives.
    void RowAdded(std::size_t position, const MessageRow& row) override { model->Add(int(position), row); }
};

// A bare table model over the same rows.
class BareModel : public QAbstractTableModel {
public:
    std::vector<MessageRow> rows;
    int rowCount(const QModelIndex& = {}) const override { return int(rows.size()); }
    // Eight columns, as many as the widths given to the list.
    int columnCount(const QModelIndex& = {}) const override { return 8; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Only display text is served; column 0 has no text and stays empty.
        if (role != Qt::DisplayRole)
            return {};
        const MessageRow& r = rows[std::size_t(index.row())];
        const std::string* texts[] = {nullptr, &r.Subject, &r.From, &r.Date, &r.Size, &r.Account, &r.MessageID, &r.FullFrom};
        return texts[index.column()] ? QString::fromStdString(*texts[index.column()]) : QString();
    }
    // One insert notice per row, as the engine path sends one per added row.
    void add(MessageRow row)
    {
        beginInsertRows({}, int(rows.size()), int(rows.size()));
        rows.push_back(std::move(row));
        endInsertRows();
    }
};

double millis(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    // Events queued by the work, such as repaints, run inside the timing.
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double scrollThrough(QTableView& view)
{
    return millis([&] {
        QScrollBar* bar = view.verticalScrollBar();
        bar->setValue(0);
        // Each step moves a page; the scroll bar clamps the last step to its maximum, which ends
        // the loop.
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            // repaint draws at once instead of queueing, so every page is really drawn.
            view.viewport()->repaint();
        }
    });
}

void report(const char* what, double ours, double bare)
{
    // A ratio above 1 means the list was slower than the bare table; 0 when the bare time is 0.
    std::printf("%-28s %9.1f ms %9.1f ms %6.2fx\n", what, ours, bare, bare > 0 ? ours / bare : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    test::TempDir data;
    ModelFeeder feeder;
    // Rows the engine adds reach the model through the feeder.
    Engine engine(data.path(), feeder);
    MessageListModel model;
    feeder.model = &model;
    TvxListView list;
    list.SetSourceModel(&model);
    list.SetImages(StatusPictures());
    list.SetAutoSizeLastColumn(true);
    list.SetFixedColumns(1);
    list.SetColumnWidthText(QStringLiteral("22,190,130,86,55,63,0,0"), 8);
    list.resize(546, 290);
    list.show();

    BareModel bareModel;
    QSortFilterProxyModel bareProxy;
    bareProxy.setSourceModel(&bareModel);
    QTableView bare;
    bare.setModel(&bareProxy);
    bare.resize(546, 290);
    bare.show();
    // Both views are laid out and drawn before any timing starts.
    QCoreApplication::processEvents();

    std::printf("%d rows                     TvxListView  QTableView  ratio\n", count);
    const double fillOurs = millis([&] {
        for (int i = 0; i < count; ++i) {
            EngineTestAccess::AddRow(engine, makeRow(i));
            // Events run at rows 0, 500, 1000 and so on, the same for both views.
            if (i % 500 == 0)
                QCoreApplication::processEvents();  // as the check lets events run
        }
    });
    const double fillBare = millis([&] {
        for (int i = 0; i < count; ++i) {
            bareModel.add(makeRow(i));
            if (i % 500 == 0)
                QCoreApplication::processEvents();
        }
    });
    report("fill", fillOurs, fillBare);
    // Columns 1 to 5, ascending in both; the name comes from the list's model header.
    for (int c = 1; c <= 5; ++c) {
        const double ours = millis([&] { list.DoSort(c, true); });
        const double plain = millis([&] { bareProxy.sort(c, Qt::AscendingOrder); });
        const std::string name = "sort by " + model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
        report(name.c_str(), ours, plain);
    }
    // The list scrolls first, then the bare table, each from the top.
    report("scroll top to bottom", scrollThrough(list), scrollThrough(bare));
    return 0;
}
