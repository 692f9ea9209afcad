/*
 * Tests the archive window end to end. Each test builds a Fixture, which fills the engine's
 * message index with entries and appends their text to the archive mailbox, then saves and reopens
 * the index and shows the window over it. A test drives the window through its toolbar actions,
 * list model, search box and status panels. It then calls settle, so that work handed to the
 * engine has finished before the engine's index is checked. Message boxes are answered in advance
 * with AnswerBox or WhenModal, and init clears the stored "Archive" layout so every test starts
 * from the default columns.
 */
#include "ModalAnswer.h"
#include "UiTestSupport.h"

#include "app/EngineHost.h"
#include "archive/ArchiveWindow.h"
#include "controls/ListRoles.h"
#include "controls/TvxListView.h"
#include "check/Engine.h"
#include "store/Archive.h"
#include "store/Mailbox.h"
#include "support/EngineAccess.h"
#include "support/TempDir.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerBox;
using brimwell::test::BoxSeen;
using brimwell::test::WhenModal;

namespace {

// Opens the settings store where the window keeps its layout under the "Archive" group; both init
// and the layout test go through this one function.
QSettings layoutStore() { return QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell")); }

// One archive entry as the Fixture stores it; date is month and day text, and the date test shows
// the default "03/11/2007" read day-first as 3 November 2007.
struct Entry {
    const char* id;
    const char* status;
    std::int32_t code;
    const char* subject;
    const char* from;
    const char* account;
    const char* date = "03/11/2007";
};

// An engine over an archive whose entries all have stored text.
struct Fixture {
    // The entries are copied into a vector so the engine lambda can capture them by value;
    // archiveMessages set to false hides junk rows, as the first test's data shows.
    explicit Fixture(std::initializer_list<Entry> entries, bool archiveMessages = true)
    {
        const std::vector<Entry> all(entries);
        QVERIFY(test::OnEngine(host, [all, archiveMessages](Engine& engine) {
            engine.StartUp();
            EngineTestAccess::Config(engine).settings.ArchiveMessages = archiveMessages;
            TvxMailMessages& index = EngineTestAccess::Index(engine);
            const ArchivePaths& paths = engine.Archive();
            for (const Entry& e : all) {
                // Resets the working message before each entry so no field carries over from the
                // previous one.
                index.ResetWorkingMessage();
                auto& w = index.Working;
                w.MessageID = e.id;
                w.Status = e.status;
                w.StatusCode = e.code;
                w.Subject = e.subject;
                w.FromName = e.from;
                w.FullFrom = std::string(e.from) + " <" + e.id + "@example.org>";
                w.Account = e.account;
                w.DateText = e.date;
                w.SizeText = "2KB";
                w.ToList = "me@example.org\r\nyou@example.org";
                // Appends a mail of headers plus the body "Body of <id>" to the archive mailbox;
                // the returned offset and length are what let the window find the stored text
                // later.
                const MailboxSpan span = AppendEntry(paths.mailbox, w.FullFrom,
                                                     {"Subject: " + w.Subject, "", std::string("Body of ") + e.id}, 0);
                w.Offset = span.Offset;
                w.Length = span.Length;
                index.AddWorkingMessage();
            }
            // Read back from its file, as at the next start: the window
            // then reads the entries from the file's bytes.
            SaveArchiveIndex(paths, index);
            OpenArchive(paths, index);
        }));
        // Created only after the engine work has run, so the window's first fill sees every entry.
        window = std::make_unique<TfrmArchive>(host);
        window->show();
        // Waits for the first fill to arrive before any test reads rows or panels.
        settle();
    }
    // Everything handed to the engine has run, and what it reported arrived.
    void settle() { QVERIFY(test::Settle(host)); }
    // Settles before returning, so commands triggered from the window have already changed the
    // index when a test reads it.
    Engine& engine()
    {
        settle();
        return host.EngineForTests();
    }
    TvxListView& list() { return window->List(); }
    // Panel 0 holds the state text, and panels 2 to 4 hold the Clean, Junk and Sent counts.
    QString panel(int i) { return window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))->text(); }
    QAction* tool(const char* name) { return window->findChild<QAction*>(QString::fromLatin1(name)); }
    // Selects the rows shown with these subjects.
    void select(const QStringList& subjects)
    {
        // Clears first, so only the named rows end up selected; when several match, the last one
        // becomes the current row.
        list().clearSelection();
        auto* model = list().model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (subjects.contains(model->index(r, ArchiveModel::Subject).data().toString())) {
                list().selectionModel()->setCurrentIndex(model->index(r, 0), QItemSelectionModel::NoUpdate);
                list().selectionModel()->select(model->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
    }
    // Reads the given column in the model's row order, so the result reflects the current sort and
    // search filter.
    QStringList shown(int column = ArchiveModel::Subject)
    {
        QStringList out;
        auto* model = list().model();
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, column).data().toString();
        return out;
    }
    // Dereferences Find without a check, so it is used only with ids the fixture stored.
    TvxMailMessage entry(const char* id) { return *engine().index().Find(id); }

    // Declaration order matters: dir and observer are built before host, which takes them, and
    // window is destroyed first, before the host it refers to.
    test::TempDir dir;
    QuietObserver observer;
    EngineHost host{dir.path(), observer};
    std::unique_ptr<TfrmArchive> window;
};

// Five entries, of which d1 is already deleted, so at most four rows show: c1, j1, s1, j2 in that
// order.
const std::initializer_list<Entry> kMixed = {
    {"c1", kStatusClean, kCleanRead, "Lunch on Friday", "Ann Lee", "Home"},
    {"j1", kStatusJunk, kJunkRead, "Cheap watches", "Spammer", "Work"},
    {"s1", kStatusSent, kCleanRead, "Re: Lunch", "Me", "Home"},
    {"d1", kStatusDelete, kCleanRead, "Old news", "Bob", "Work"},
    {"j2", kStatusJunk, kJunkUnread, "Winner!", "Lottery", "Work"},
};

}  // namespace

class TestArchiveWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { layoutStore().remove(QStringLiteral("Archive")); }

    // d1 never appears in either row; hiding junk removes its rows, yet the panels still report
    // Junk: 2 because the counts cover the whole index.
    void deletedNeverShownAndCountsCoverTheWholeIndex_data()
    {
        QTest::addColumn<bool>("archiveJunk");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("junk archived") << true << QStringList{"Lunch on Friday", "Cheap watches", "Re: Lunch", "Winner!"};
        QTest::newRow("junk not archived") << false << QStringList{"Lunch on Friday", "Re: Lunch"};
    }
    void deletedNeverShownAndCountsCoverTheWholeIndex()
    {
        QFETCH(bool, archiveJunk);
        QFETCH(QStringList, subjects);
        Fixture f(kMixed, archiveJunk);
        QCOMPARE(f.shown(), subjects);
        QCOMPARE(f.panel(0), QStringLiteral(" Done"));
        QCOMPARE(f.panel(2), QStringLiteral("Clean: 1"));
        QCOMPARE(f.panel(3), QStringLiteral("Junk: 2"));
        QCOMPARE(f.panel(4), QStringLiteral("Sent: 1"));
        QVERIFY(f.engine().flags().ArchiveOpen);
        // Accepting closes the archive, and the engine's ArchiveOpen flag clears once the close
        // has been settled.
        f.window->accept();
        f.settle();
        QVERIFY(!f.engine().flags().ArchiveOpen);
    }

    void rowsCarryTheirColumnsColourAndWeight()
    {
        // With d1 left out, row 3 is j2 ("Winner!"), whose code is unread junk: dark red and bold,
        // while the clean row 0 is black and regular.
        Fixture f(kMixed);
        auto* model = f.list().model();
        QCOMPARE(model->columnCount(), 10);
        QStringList captions;
        for (int c = 0; c < 10; ++c)
            captions << model->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions, (QStringList{"", "Subject", "From", "To", "Date", "Size", "Account", "Status", "MessageID",
                                        "FullFrom"}));
        QVERIFY(f.list().isColumnHidden(8) && f.list().isColumnHidden(9));
        const QModelIndex winner = model->index(3, 0);
        QCOMPARE(winner.data(ArchiveModel::StatusCodeRole).toInt(), int(kJunkUnread));
        // The To column shows only the first address of the CRLF-separated ToList.
        QCOMPARE(model->index(3, 3).data().toString(), QStringLiteral("me@example.org"));
        QCOMPARE(model->index(3, 7).data().toString(), QStringLiteral("Junk"));
        QCOMPARE(model->index(3, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 0, 0));
        QVERIFY(model->index(3, 1).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!model->index(0, 1).data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QVERIFY(model->index(0, 5).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
    }

    void dateColumnReadsDayFirstThenMonthFirstAndSortsByDate()
    {
        // "11/23/2007" has no month 23 when read day-first, so it falls back to month-first (23
        // November); "03/11/2007" reads as 3 November and "01/02/2007" as 1 February, giving C, B,
        // A when sorted ascending.
        Fixture f({{"a", kStatusClean, kCleanRead, "A", "x", "H", "11/23/2007"},
                   {"b", kStatusClean, kCleanRead, "B", "x", "H", "03/11/2007"},
                   {"c", kStatusClean, kCleanRead, "C", "x", "H", "01/02/2007"}});
        auto* model = f.list().model();
        const QDate epoch(1899, 12, 30);
        // SortTextRole holds the date as a day count from 30 December 1899.
        QCOMPARE(epoch.addDays(model->index(0, 4).data(SortTextRole).toInt()), QDate(2007, 11, 23));
        QCOMPARE(epoch.addDays(model->index(1, 4).data(SortTextRole).toInt()), QDate(2007, 11, 3));
        // Shown as the main list shows dates.
        QCOMPARE(model->index(1, 4).data().toString(),
                 QString::fromStdString(Engine::ShortDateText(EncodeDateTime(2007, 11, 3))));
        f.list().DoSort(4, true);
        QCOMPARE(f.shown(), (QStringList{"C", "B", "A"}));
        f.list().DoSort(4, false);
        QCOMPARE(f.shown(), (QStringList{"A", "B", "C"}));
        // A refill keeps the order the user chose.
        f.window->Fill();
        f.settle();
        QCOMPARE(f.shown(), (QStringList{"A", "B", "C"}));
    }

    void commandsWithoutSelectionSayNoMessageIsSelected_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("title");
        QTest::newRow("read") << "TBRead" << "Read Selected Message";
        QTest::newRow("junk") << "TBJunk" << "Toggle Junk Status";
        QTest::newRow("delete") << "TBDelete" << "Delete Selected Message";
    }
    void commandsWithoutSelectionSayNoMessageIsSelected()
    {
        QFETCH(QString, tool);
        QFETCH(QString, title);
        Fixture f(kMixed);
        // Comparing the index bytes before and after shows that no command changed the index
        // without a selection.
        const auto before = f.engine().index().IndexBytes();
        BoxSeen box;
        AnswerBox(box);
        f.tool(tool.toLatin1().constData())->trigger();
        f.settle();
        QCOMPARE(box.caption, title);
        QCOMPARE(box.text, QStringLiteral("No message is selected!"));
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(f.engine().index().IndexBytes(), before);
    }

    // j1 and c1 swap between junk and clean, but s1 keeps its Sent status and code, so the counts
    // end as Clean 1 (j1) and Junk 2 (c1, j2).
    void toggleJunkFlipsRowsAndIndexButNotSent()
    {
        Fixture f(kMixed);
        f.select({"Cheap watches", "Re: Lunch", "Lunch on Friday"});
        f.tool("TBJunk")->trigger();
        f.settle();
        QCOMPARE(f.entry("j1").StatusCode, int(kCleanRead));
        QCOMPARE(f.entry("j1").Status, std::string(kStatusClean));
        QCOMPARE(f.entry("c1").StatusCode, int(kJunkRead));
        QCOMPARE(f.entry("c1").Status, std::string(kStatusJunk));
        QCOMPARE(f.entry("s1").Status, std::string(kStatusSent));
        QCOMPARE(f.entry("s1").StatusCode, int(kCleanRead));
        QCOMPARE(f.shown(7), (QStringList{"Junk", "Clean", "Sent", "Junk"}));
        QCOMPARE(f.panel(2), QStringLiteral("Clean: 1"));
        QCOMPARE(f.panel(3), QStringLiteral("Junk: 2"));
    }

    // Deleting row 2 ("Re: Lunch") leaves the current row at 2, now "Winner!"; deleting that one
    // leaves two rows, so the current row moves back to the last row, 1.
    void deleteSelectedMarksAndRefillsKeepingThePosition()
    {
        Fixture f(kMixed);
        f.select({"Re: Lunch"});
        f.tool("TBDelete")->trigger();
        f.settle();
        QCOMPARE(f.entry("s1").Status, std::string(kStatusDelete));
        QCOMPARE(f.shown(), (QStringList{"Lunch on Friday", "Cheap watches", "Winner!"}));
        QCOMPARE(f.list().currentIndex().row(), 2);  // the row now at that place
        QVERIFY(f.list().selectionModel()->isRowSelected(2, {}));
        QCOMPARE(f.panel(4), QStringLiteral("Sent: 0"));
        f.select({"Winner!"});
        f.tool("TBDelete")->trigger();
        f.settle();
        QCOMPARE(f.list().currentIndex().row(), 1);  // past the end: the last row
    }

    void deleteAllMarksHiddenJunkToo_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void deleteAllMarksHiddenJunkToo()
    {
        QFETCH(int, answer);
        // Junk is hidden here, yet a Yes still marks both junk entries deleted, and a No leaves
        // them as junk.
        Fixture f(kMixed, false);
        BoxSeen box;
        AnswerBox(box, QMessageBox::StandardButton(answer));
        f.tool("TBDeleteAll")->trigger();
        f.settle();
        QCOMPARE(box.caption, QStringLiteral("Delete All Junk Messages"));
        QCOMPARE(box.text, QStringLiteral("Are you sure you want to delete all junk messages!"));
        const bool yes = answer == QMessageBox::Yes;
        QCOMPARE(f.entry("j1").Status, std::string(yes ? kStatusDelete : kStatusJunk));
        QCOMPARE(f.entry("j2").Status, std::string(yes ? kStatusDelete : kStatusJunk));
        QCOMPARE(f.entry("c1").Status, std::string(kStatusClean));
        QCOMPARE(f.panel(3), yes ? QStringLiteral("Junk: 0") : QStringLiteral("Junk: 2"));
    }

    void deleteAllDefaultsToNo()
    {
        Fixture f(kMixed);
        bool noIsDefault = false;
        WhenModal<QMessageBox>([&noIsDefault](QMessageBox* box) {
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            // Return presses the default button, so the junk survives only if No is the default.
            QTest::keyClick(box, Qt::Key_Return);  // a hasty Enter keeps the junk
        });
        f.tool("TBDeleteAll")->trigger();
        f.settle();
        QVERIFY(noIsDefault);
        QCOMPARE(f.entry("j1").Status, std::string(kStatusJunk));
    }

    // Minimising, restoring and calling ShowArchive on an open window emit no Filled and keep row
    // 1 selected; after accept, the next ShowArchive fills again exactly once.
    void restoredFromMinimizedKeepsTheRowsAndSelection()
    {
        Fixture f(kMixed);
        f.select({"Cheap watches"});
        QSignalSpy filled(f.window.get(), &TfrmArchive::Filled);
        f.window->setWindowState(Qt::WindowMinimized);
        f.window->setWindowState(Qt::WindowNoState);
        f.window->ShowArchive();  // open already: it only comes to the front
        f.settle();
        QCOMPARE(filled.count(), 0);
        QVERIFY(f.list().selectionModel()->isRowSelected(1, {}));
        // Each new opening shows the archive as it is then.
        f.window->accept();
        f.window->ShowArchive();
        f.settle();
        QCOMPARE(filled.count(), 1);
    }

    // Compacting drops both c1, deleted just now, and d1, deleted from the start, from the index,
    // and the mailbox file shrinks; the progress bar is hidden again afterwards.
    void compactRemovesDeletedMessagesFromTheMailbox()
    {
        Fixture f(kMixed);
        const ArchivePaths paths(f.dir.path());
        const auto before = std::filesystem::file_size(paths.mailbox);
        f.select({"Lunch on Friday"});
        f.tool("TBDelete")->trigger();
        f.settle();
        f.tool("TBCompact")->trigger();
        f.settle();
        QVERIFY(!f.engine().index().FindFirst("c1"));
        QVERIFY(!f.engine().index().FindFirst("d1"));
        QVERIFY(std::filesystem::file_size(paths.mailbox) < before);
        QCOMPARE(f.window->findChild<QProgressBar*>("ProgressBar1")->isVisible(), false);
        QVERIFY(!f.shown().contains("Lunch on Friday"));
    }

    void searchFiltersBySubjectSenderAndAccount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("subject, any case") << "LUNCH" << QStringList{"Lunch on Friday", "Re: Lunch"};
        QTest::newRow("sender name") << "spammer" << QStringList{"Cheap watches"};
        // Matches against FullFrom, which the fixture builds as "<from> <<id>@example.org>".
        QTest::newRow("sender address") << "j2@example" << QStringList{"Winner!"};
        QTest::newRow("account") << "work" << QStringList{"Cheap watches", "Winner!"};
        QTest::newRow("nothing matches") << "zebra" << QStringList{};
        QTest::newRow("cleared") << "" << QStringList{"Lunch on Friday", "Cheap watches", "Re: Lunch", "Winner!"};
    }
    void searchFiltersBySubjectSenderAndAccount()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, subjects);
        Fixture f(kMixed);
        auto* search = f.window->findChild<QLineEdit*>("edtSearch");
        // Typing and then clearing first makes the "cleared" row test the return from a filter to
        // all rows, not just the unfiltered start.
        QTest::keyClicks(search, "x");
        search->clear();
        QTest::keyClicks(search, typed);
        QCOMPARE(f.shown(), subjects);
        // Commands work on what is shown: toggling the one found row toggles its entry.
        if (subjects.size() == 1) {
            f.select(subjects);
            f.tool("TBJunk")->trigger();
            f.settle();
            // Index positions 1 and 4 are j1 and j2 in kMixed order; both start as junk, so one
            // toggle must make the found entry clean.
            QCOMPARE(f.engine().index()[static_cast<std::size_t>(subjects[0] == "Cheap watches" ? 1 : 4)].Status,
                     std::string(kStatusClean));
        }
    }

    // Texts that are not ASCII are searched as the window shows them.
    void searchFindsAccentedTextInAnyCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("subjects");
        QTest::newRow("capitals of an accented word") << QString::fromUtf8("CAFÉ") << QStringList{QString::fromUtf8("Café au lait")};
        QTest::newRow("ASCII across an accented subject") << "au LAIT" << QStringList{QString::fromUtf8("Café au lait")};
        QTest::newRow("ASCII in a UTF-8 sender") << "ZO" << QStringList{"Plain"};
    }
    void searchFindsAccentedTextInAnyCase()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, subjects);
        // The first subject is stored as a single non-UTF-8 byte and is expected to show as "Café
        // au lait", while the second sender is UTF-8; "Cafe" without an accent must not match
        // "CAFÉ".
        Fixture f({{"a1", kStatusClean, kCleanRead, "Caf\xe9 au lait", "Ann", "Home"},
                   {"a2", kStatusClean, kCleanRead, "Plain", "Zo\xc3\xab", "Home"},
                   {"a3", kStatusClean, kCleanRead, "Cafe", "Bob", "Home"}});
        QTest::keyClicks(f.window->findChild<QLineEdit*>("edtSearch"), typed);
        QCOMPARE(f.shown(), subjects);
    }

    // Typing narrows the rows; a selected row that stays stays selected.
    void searchKeepsTheSelectionOfRowsThatStay()
    {
        Fixture f(kMixed);
        f.select({"Re: Lunch"});
        auto* search = f.window->findChild<QLineEdit*>("edtSearch");
        // After "lun", "Re: Lunch" is still shown and stays selected and current; "lunch on" hides
        // it, and the selection becomes empty.
        QTest::keyClicks(search, "lun");
        QCOMPARE(f.shown(), (QStringList{"Lunch on Friday", "Re: Lunch"}));
        QCOMPARE(f.window->SelectedRows().size(), 1u);
        QCOMPARE(f.list().currentIndex().siblingAtColumn(ArchiveModel::Subject).data().toString(),
                 QStringLiteral("Re: Lunch"));
        QTest::keyClicks(search, "ch on");
        QCOMPARE(f.shown(), QStringList{"Lunch on Friday"});
        QVERIFY(f.window->SelectedRows().empty());
    }

    // With no viewer, Read opens a non-modal frmStoredText dialog holding the stored body;
    // rejecting it deletes it, which the QTRY waits for.
    void readWithoutAViewerShowsTheStoredText()
    {
        Fixture f(kMixed);
        f.select({"Winner!"});
        f.tool("TBRead")->trigger();
        f.settle();
        // A window beside the archive, not modal to it, gone when closed.
        auto* reader = f.window->findChild<QDialog*>("frmStoredText");
        QVERIFY(reader && reader->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        const QString text = reader->findChild<QPlainTextEdit*>("StoredText")->toPlainText();
        QVERIFY2(text.contains("Body of j2"), qPrintable(text));
        reader->reject();
        QTRY_VERIFY(!f.window->findChild<QDialog*>("frmStoredText"));
        QSignalSpy read(f.window.get(), &TfrmArchive::ReadMessage);
        // A double-click on the current row emits ReadMessage with that row's message id.
        f.list().doubleClicked(f.list().currentIndex());
        QCOMPARE(read.count(), 1);
        QCOMPARE(read.front().front().toString(), QStringLiteral("j2"));
    }

    void columnOrderAndWidthsKeptUnderArchive()
    {
        {
            Fixture f(kMixed);
            QHeaderView* header = f.list().horizontalHeader();
            header->moveSection(header->visualIndex(6), 1);  // Account first after the mark
            header->resizeSection(1, 222);
            f.window->accept();
            f.settle();
        }
        QSettings settings = layoutStore();
        // ColOrder lists the logical column indexes in their visual order; ColWidth starts with
        // the mark column's 20 and the resized 222, and ends with 0 for the two hidden columns.
        QCOMPARE(settings.value("Archive/ColOrder").toString(), QStringLiteral("0,6,1,2,3,4,5,7,8,9"));
        QVERIFY2(settings.value("Archive/ColWidth").toString().startsWith(QStringLiteral("20,222,")),
                 qPrintable(settings.value("Archive/ColWidth").toString()));
        QVERIFY(settings.value("Archive/ColWidth").toString().endsWith(QStringLiteral(",0,0")));
        // A new window restores both the moved column and its width, and keeps MessageID hidden.
        Fixture g(kMixed);
        QCOMPARE(g.list().horizontalHeader()->visualIndex(6), 1);
        QCOMPARE(g.list().horizontalHeader()->sectionSize(1), 222);
        QVERIFY(g.list().isColumnHidden(8));
    }
};

QTEST_MAIN(TestArchiveWindow)
#include "tst_archivewindow.moc"
