/*
 * Tests the sortable list view and its helpers: the natural text comparison, the colour blend, and
 * the view's sorting, fixed columns, auto-sized last column, resize track line, empty-list
 * message, row painting, cut-text hints and column layout text. Each test builds its own view over
 * a QStandardItemModel made by makeModel and hands it over with SetSourceModel. Results are read
 * back through view.model(), whose rows come in the order the view shows them, while SourceRow and
 * ViewRow map between view rows and model rows. Tests that grab pixels or send mouse events first
 * show the view and wait until it is exposed; the others never show it. Each _data slot feeds rows
 * to the slot of the same name.
 */
#include "UiTestSupport.h"

#include "controls/BlendColors.h"
#include "controls/ListHeader.h"
#include "controls/ListRoles.h"
#include "controls/NaturalCompare.h"
#include "controls/TvxListView.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QtTest>

using namespace brimwell::ui;
using brimwell::test::CountPixels;

namespace {

// A model of rows: each row a list of texts, the first column's image the
// row's status number.
QStandardItemModel* makeModel(QObject* parent, const QList<QStringList>& rows, const QList<int>& images = {})
{
    // The column count comes from the first row, or is 3 when there are no rows, so an empty model
    // still has columns. Every row must have at least one text, because items.first() is read
    // below.
    auto* model = new QStandardItemModel(0, rows.isEmpty() ? 3 : int(rows.first().size()), parent);
    for (int r = 0; r < rows.size(); ++r) {
        QList<QStandardItem*> items;
        for (const QString& text : rows[r])
            items.append(new QStandardItem(text));
        // Rows beyond the images list get -1. For example, rows {a, b, c} with images {3, 0} give
        // 3, 0 and -1.
        items.first()->setData(r < images.size() ? images[r] : -1, ImageIndexRole);
        model->appendRow(items);
    }
    return model;
}

// Reads the display texts of column c through the view's model, so they come in the view's sorted
// order and not the source model's order.
QStringList column(const TvxListView& view, int c)
{
    QStringList texts;
    for (int r = 0; r < view.model()->rowCount(); ++r)
        texts.append(view.model()->index(r, c).data().toString());
    return texts;
}

void clickHeader(TvxListView& view, int c)
{
    QHeaderView* h = view.horizontalHeader();
    // The point is in header viewport coordinates: halfway across section c and halfway down the
    // header, so the click lands on that section and not on a divider.
    const QPoint centre(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, centre);
}

void sendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Builds the event by hand so that a move can carry held buttons. The changing button is
    // always Left, and `buttons` gives the state after the event: LeftButton while pressing or
    // dragging, NoButton on release.
    QMouseEvent e(type, pos, target->mapToGlobal(pos), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(target, &e);
}

}  // namespace

class TestListView : public QObject {
    Q_OBJECT
private slots:
    void naturalCompare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        // 2 compares below 10 by numeric value, even though "1" sorts before "2" as text.
        QTest::newRow("number value, not its text") << "Item 2" << "Item 10" << -1;
        QTest::newRow("case does not count") << "abc" << "ABC" << 0;
        // These rows show that position matters: after a common prefix a digit sorts before a
        // letter and a letter before punctuation, but a leading punctuation mark sorts before both
        // letters and digits.
        QTest::newRow("digit before letter") << "a1" << "ab" << -1;
        QTest::newRow("letter before punctuation") << "ab" << "a!" << -1;
        QTest::newRow("leading punctuation sorts first") << "!x" << "a" << -1;
        QTest::newRow("leading digit after punctuation") << "9" << "#" << 1;
        QTest::newRow("both empty") << "" << "" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("empty last") << "a" << "" << 1;
        // The row expects numbers this long to compare equal, so the comparison cannot fall back
        // on digit count.
        QTest::newRow("huge numbers saturate") << "x99999999999" << "x4294967295" << 0;
        QTest::newRow("after equal numbers") << "a10b" << "a10c" << -1;
        QTest::newRow("longer sorts after") << "abc" << "abcd" << -1;
        // '[' lies between 'Z' and 'a' in code order. It counts as a letter and compares by code,
        // so it sorts before 'a'.
        QTest::newRow("characters between Z and a are letters") << "[" << "a" << -1;
        // '-' has code 45 and '+' has code 43, so "a-" sorts after "a+" and the result is 1.
        QTest::newRow("non-letters by code") << "a-" << "a+" << 1;
    }
    void naturalCompare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(NaturalCompare(a, b), expected);
        // Swapping the arguments must negate the result, so each row also checks the reverse
        // order.
        QCOMPARE(NaturalCompare(b, a), -expected);
    }

    void blendColors_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("white darkens to 210") << QColor(Qt::white) << QColor(Qt::white) << QColor(210, 210, 210);
        QTest::newRow("grey brightens to 210") << QColor(Qt::black) << QColor(Qt::white) << QColor(210, 210, 210);
        QTest::newRow("no channel clips") << QColor(0, 120, 215) << QColor(Qt::white) << QColor(147, 207, 255);
    }
    void blendColors()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(QColor, expected);
        QCOMPARE(BlendColors(a, b), expected);
    }

    void headerClicksSortNaturallyAndToggle()
    {
        TvxListView view;
        // Header clicks only sort after SetSortColumns(true).
        view.SetSortColumns(true);
        view.SetSourceModel(makeModel(&view, {{"", "File 10", "b"}, {"", "file 2", "c"}, {"", "File 1", "a"}}));
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        clickHeader(view, 1);
        // Natural order ignores case and compares the numbers by value: 1, 2, 10.
        QCOMPARE(column(view, 1), (QStringList{"File 1", "file 2", "File 10"}));
        QVERIFY(view.horizontalHeader()->isSortIndicatorShown());
        // A second click on the same header reverses the order and turns the indicator to
        // descending.
        clickHeader(view, 1);
        QCOMPARE(column(view, 1), (QStringList{"File 10", "file 2", "File 1"}));
        QCOMPARE(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // A click on another column starts again in ascending order, whichever way the previous
        // column was sorted.
        clickHeader(view, 2);
        QCOMPARE(column(view, 2), (QStringList{"a", "b", "c"}));
        QVERIFY(view.SortAscending());

        // The view's rows name their model rows.
        QCOMPARE(view.SourceRow(0), 2);
        // Sorted by column 2, view row 0 holds "a", which is source row 2. ViewRow(2) maps back to
        // 0.
        QCOMPARE(view.ViewRow(2), 0);

        // Removing the icon only hides the indicator; the rows keep their last descending order by
        // column 1.
        view.RemoveSortIcon();
        QCOMPARE(column(view, 1), (QStringList{"File 10", "file 2", "File 1"}));
        QVERIFY(!view.horizontalHeader()->isSortIndicatorShown());
    }

    void equalTextsAreOrderedByImage()
    {
        TvxListView view;
        // The three texts differ only in case, so they tie, and the images 3, 0 and 1 break the
        // tie.
        auto* model = makeModel(&view, {{"", "abc"}, {"", "ABC"}, {"", "Abc"}}, {3, 0, 1});
        view.SetSourceModel(model);
        view.DoSort(1, true);
        // In ascending order the images run 0, 1, 3, so the source rows are 1, 2 and then 0.
        QCOMPARE(view.SourceRow(0), 1);
        QCOMPARE(view.SourceRow(1), 2);
        QCOMPARE(view.SourceRow(2), 0);
        view.DoSort(1, false);
        // Descending order puts the largest image, 3, from source row 0, at the top.
        QCOMPARE(view.SourceRow(0), 0);
    }

    void plainSortFoldsOnlyAsciiCase()
    {
        TvxListView view;
        view.SetUseNaturalSort(false);
        view.SetSourceModel(makeModel(&view, {{"", "item10"}, {"", "ITEM2"}, {"", "item1"}}));
        view.DoSort(1, true);
        // Without natural sort the comparison is character by character after folding case, so
        // "item10" sorts before "ITEM2" because '1' is less than '2'.
        QCOMPARE(column(view, 1), (QStringList{"item1", "item10", "ITEM2"}));
    }

    void fixedColumnStaysFirst()
    {
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "a", "b", "c"}}));
        view.SetFixedColumns(1);
        QHeaderView* h = view.horizontalHeader();
        // A fixed column cannot be resized, while the other columns still can.
        QCOMPARE(h->sectionResizeMode(0), QHeaderView::Fixed);
        QCOMPARE(h->sectionResizeMode(1), QHeaderView::Interactive);

        // Each move is attempted and then checked: the fixed logical column 0 must remain at
        // visual index 0.
        h->moveSection(0, 2);  // dragging the fixed column away
        QCOMPARE(h->visualIndex(0), 0);
        h->moveSection(3, 0);  // dropping a column before it
        QCOMPARE(h->visualIndex(0), 0);
        // The move to position 0 is refused outright: column 3 does not move to any other place.
        QCOMPARE(h->visualIndex(3), 3);
        h->moveSection(3, 1);  // behind it is fine
        // The order text lists logical columns in visual order: 0, then the moved 3, then 1 and 2.
        QCOMPARE(view.ColumnOrderText(), QStringLiteral("0,3,1,2"));

        view.SetLockColumns(true);
        // Locking columns also fixes the width of columns that are not fixed.
        QCOMPARE(h->sectionResizeMode(2), QHeaderView::Fixed);
    }

    void fixedColumnIsNotDraggedByTheMouse()
    {
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "a", "b"}}));
        view.SetFixedColumns(1);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QHeaderView* h = view.horizontalHeader();
        QWidget* port = h->viewport();
        // The press starts 5 px inside section 0 and the drag ends 5 px short of the right edge of
        // section 2, in steps of 20 px, so the header sees a real drag.
        const QPoint from(h->sectionViewportPosition(0) + 5, 5);
        const QPoint to(h->sectionViewportPosition(2) + h->sectionSize(2) - 5, 5);
        sendMouse(port, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int x = from.x(); x <= to.x(); x += 20)
            sendMouse(port, QEvent::MouseMove, QPoint(x, 5), Qt::LeftButton);
        sendMouse(port, QEvent::MouseButtonRelease, to, Qt::NoButton);
        QCOMPARE(h->visualIndex(0), 0);
    }

    void lastColumnFillsButNeverNarrows()
    {
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "a", "b", "c"}}));
        // The width text covers all four columns. A width of 0 hides column 3, which the check
        // below confirms.
        view.SetColumnWidthText(QStringLiteral("22,100,100,0"), 4);
        view.SetAutoSizeLastColumn(true);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int client = view.viewport()->width();
        // With the last column auto-sized, the visible widths add up to exactly the viewport
        // width.
        QCOMPARE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2), client);
        QVERIFY(view.isColumnHidden(3));

        view.setColumnWidth(1, 50);
        // Narrowing column 1 to 50 px widens the last column by the same amount, so the sum stays
        // the same.
        QCOMPARE(view.columnWidth(0) + view.columnWidth(1) + view.columnWidth(2), client);
        const int last = view.columnWidth(2);
        view.setColumnWidth(1, 600);
        // Widening column 1 past the viewport does not shrink the last column, so the sum now
        // overflows the viewport, and the horizontal scroll bar still stays off.
        QCOMPARE(view.columnWidth(2), last);
        QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    void trackLineResizesOnRelease()
    {
        TvxListView view;
        view.SetTrackLine(true);
        view.SetSourceModel(makeModel(&view, {{"", "a", "b"}}));
        view.SetColumnWidthText(QStringLiteral("22,100,100"), 3);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* h = static_cast<ListHeader*>(view.horizontalHeader());
        // The divider is the right edge of section 1, so HandleAt gives section 1 as the section
        // resized from there.
        const int divider = h->sectionViewportPosition(1) + h->sectionSize(1);
        QCOMPARE(h->HandleAt(divider), 1);
        QSignalSpy ended(h, &ListHeader::EndColumnResize);
        sendMouse(h->viewport(), QEvent::MouseButtonPress, QPoint(divider, 5), Qt::LeftButton);
        sendMouse(h->viewport(), QEvent::MouseMove, QPoint(divider + 40, 5), Qt::LeftButton);
        // With the track line on, dragging 40 px only moves a line; the column keeps its 100 px
        // until release.
        QCOMPARE(view.columnWidth(1), 100);  // only the line moved
        QVERIFY(h->Tracking());
        sendMouse(h->viewport(), QEvent::MouseButtonRelease, QPoint(divider + 40, 5), Qt::NoButton);
        // On release the column takes the tracked width: 100 + 40 = 140.
        QCOMPARE(view.columnWidth(1), 140);
        QCOMPARE(ended.count(), 1);
        // The signal's second argument is the new width.
        QCOMPARE(ended.first().at(1).toInt(), 140);
    }

    void emptyTextShowsOnlyWithoutRows()
    {
        TvxListView view;
        auto* model = makeModel(&view, {});
        model->setColumnCount(3);
        view.SetSourceModel(model);
        view.SetEmptyMsg(QStringLiteral("There are no messages to display."));
        view.SetShowEmptyMsg(true);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QColor ink = view.palette().color(QPalette::WindowText);
        // The band starts 30 px into the viewport, mapped to view coordinates because grab()
        // images the whole view, and is one text line tall, where the message is expected.
        const int top = view.viewport()->mapTo(&view, QPoint(0, 30)).y();
        const QRect band(0, top, view.width(), view.fontMetrics().height());
        // More than 20 pixels near the text colour, within a tolerance of 60, count as the message
        // being drawn.
        QVERIFY(CountPixels(view.grab().toImage(), band, ink, 60) > 20);

        model->appendRow({new QStandardItem(), new QStandardItem(), new QStandardItem()});
        // Once the model has a row, the same band holds no pixels of the text colour.
        QCOMPARE(CountPixels(view.grab().toImage(), band, ink, 60), 0);
    }

    void rowsDrawTheirColourWeightAndSelection()
    {
        TvxListView view;
        auto* model = makeModel(&view, {{"", "JUNK JUNK JUNK", ""}, {"", "", ""}});
        QFont bold = view.font();
        bold.setBold(true);
        model->item(0, 1)->setData(QColor(255, 0, 0), Qt::ForegroundRole);
        model->item(0, 1)->setData(bold, Qt::FontRole);
        view.SetSourceModel(model);
        view.SetColumnWidthText(QStringLiteral("22,200,100"), 3);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // visualRect is in viewport coordinates, and adding the viewport's position moves it into
        // the grabbed view image.
        const QRect row0 = view.visualRect(view.model()->index(0, 1)).translated(view.viewport()->pos());
        // Pixels in pure red show that the cell's ForegroundRole colour was used.
        QVERIFY(CountPixels(view.grab().toImage(), row0, QColor(255, 0, 0)) > 20);

        const QRect row1 = view.visualRect(view.model()->index(1, 2)).translated(view.viewport()->pos());
        view.selectRow(1);
        view.setFocus();
        QTRY_VERIFY(view.hasFocus());
        // Row 1 is empty, so its centre pixel shows only the selection fill. With focus that fill
        // is Highlight blended with Base.
        const QColor focused = BlendColors(view.palette().color(QPalette::Highlight), view.palette().color(QPalette::Base));
        QCOMPARE(view.grab().toImage().pixelColor(row1.center()), focused);
        view.clearFocus();
        QTRY_VERIFY(!view.hasFocus());
        // Without focus the selection is painted in a fixed grey.
        QCOMPARE(view.grab().toImage().pixelColor(row1.center()), QColor(220, 220, 220));
    }

    void hintShowsTheTextAColumnCuts()
    {
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "A subject far too long to fit into this narrow column", "short"}}));
        // At 80 px the long subject cannot fit in column 1, while "short" fits in column 2's 200
        // px.
        view.SetColumnWidthText(QStringLiteral("22,80,200"), 3);
        view.resize(400, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint cut = view.visualRect(view.model()->index(0, 1)).center();
        const QPoint whole = view.visualRect(view.model()->index(0, 2)).center();
        const QPoint status = view.visualRect(view.model()->index(0, 0)).center();

        QTest::mouseMove(view.viewport(), cut);
        QTRY_VERIFY(view.HintWindow()->isVisible());
        // The hint shows the full cell text, not the cut version.
        QCOMPARE(view.HintWindow()->text(), view.model()->index(0, 1).data().toString());
        QTest::mouseMove(view.viewport(), whole);
        QTRY_VERIFY(!view.HintWindow()->isVisible());
        QTest::mouseMove(view.viewport(), cut);
        QTRY_VERIFY(view.HintWindow()->isVisible());
        // The status column holds only an image and no text, so hovering it hides the hint.
        QTest::mouseMove(view.viewport(), status);
        QTRY_VERIFY(!view.HintWindow()->isVisible());

        view.SetShowHints(false);
        QTest::mouseMove(view.viewport(), cut);
        // A short wait gives a hint time to appear, so the check below is meaningful after
        // SetShowHints(false).
        QTest::qWait(50);
        QVERIFY(!view.HintWindow()->isVisible());
    }

    void columnLayoutText_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::newRow("a moved column") << "0,2,1,3" << true << "0,2,1,3";
        // Rejected texts leave the order as it was, which here is the identity order 0,1,2,3.
        QTest::newRow("not a number") << "0,x,1,3" << false << "0,1,2,3";
        // A column listed twice is refused even though the count of numbers matches.
        QTest::newRow("a column twice") << "0,1,1,3" << false << "0,1,2,3";
        QTest::newRow("too few columns") << "0,1" << false << "0,1,2,3";
    }
    void columnLayoutText()
    {
        QFETCH(QString, order);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "a", "b", "c"}}));
        QCOMPARE(view.SetColumnOrderText(order), accepted);
        QCOMPARE(view.ColumnOrderText(), result);
    }

    void columnWidthsApplyTheFirstColumnsOnly()
    {
        TvxListView view;
        view.SetSourceModel(makeModel(&view, {{"", "a", "b", "c"}}));
        QVERIFY(view.SetColumnWidthText(QStringLiteral("22,190,0,0"), 4));
        // The second argument limits how many widths are applied: only 30 and 120 are taken, and
        // columns 2 and 3 keep the 0 set before.
        QVERIFY(view.SetColumnWidthText(QStringLiteral("30,120,90,77"), 2));
        QCOMPARE(view.ColumnWidthText(), QStringLiteral("30,120,0,0"));
        // A non-number within the applied count makes the call fail.
        QVERIFY(!view.SetColumnWidthText(QStringLiteral("30,abc"), 2));
    }
};

QTEST_MAIN(TestListView)
#include "tst_listview.moc"
