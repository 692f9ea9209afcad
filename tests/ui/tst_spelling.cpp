// Spelling in the compose window: misspelt words underlined while typing,
// and the check dialog over the whole text from the " Spelling " button and
// before sending. A small ISO8859-1 dictionary written by the test stands in
// for the installed ones, so the words and their encoding are known.

#include "UiTestSupport.h"
#include "support/EngineAccess.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include "compose/MessageHighlighter.h"
#include "compose/TfrmSpellCheck.h"
#include "compose/TfrmSpellSetup.h"
#include "compose/TfrmWrite.h"
#include "controls/TvxEdit.h"
#include "spell/SpellChecker.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QCursor>
#include <QtTest>

using namespace brimwell;
using namespace brimwell::ui;
using brimwell::test::AnswerNextModal;

namespace {

// The dictionary's words in ISO8859-1 bytes (na\xefve = naïve).
void writeDictionary(const std::filesystem::path& dir)
{
    test::WriteFile(dir / "en_US.aff", "SET ISO8859-1\nTRY esianrtolcdugmfphbyvkw\xef\n");
    test::WriteFile(dir / "en_US.dic",
                    "13\nor\nHello\nhello\nworld\nagain\nthere\nthe\nis\na\nna\xefve\nword\nSubject\nsee\n");
}

// A compose window on an engine that reaches no server, with the test's
// dictionary (or none) and the spelling setting given.
struct Writer {
    test::TempDir data, dictionaries;
    QuietObserver quiet;
    EngineHost engine{data.path(), quiet};
    std::unique_ptr<TfrmWrite> window;

    explicit Writer(bool withDictionary = true, bool checkSpelling = true, const std::string& personalWords = {})
    {
        if (!personalWords.empty())
            test::WriteFile(data.path() / kPersonalDictionaryFileName, personalWords);
        if (withDictionary)
            writeDictionary(dictionaries.path());
        qputenv("BRIMWELL_DICTIONARY_DIR", QByteArray::fromStdString(dictionaries.path().string()));
        QVERIFY(test::OnEngine(engine,
                               [checkSpelling](Engine& e) { EngineTestAccess::Config(e).settings.CheckSpelling = checkSpelling; }));
        window = std::make_unique<TfrmWrite>(engine);
        window->NewMessage();
    }
    TfrmWrite& w() { return *window; }
    void type(const QString& text)
    {
        w().PlusMemo1->setPlainText(QString());
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(w().PlusMemo1, c.toLatin1());
            else  // key events carry Latin-1 only
                w().PlusMemo1->insertPlainText(c);
        }
    }
    // The words of a block drawn with the spelling line.
    QStringList underlined(int blockNumber = 0) const
    {
        const QTextBlock block = window->PlusMemo1->document()->findBlockByNumber(blockNumber);
        QList<bool> marked(block.text().size(), false);
        for (const QTextLayout::FormatRange& r : block.layout()->formats()) {
            if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                for (int i = r.start; i < r.start + r.length; ++i)
                    marked[i] = true;
        }
        QStringList words;
        for (int i = 0; i < marked.size(); ++i) {
            if (marked[i] && (i == 0 || !marked[i - 1]))
                words << QString();
            if (marked[i])
                words.last() += block.text()[i];
        }
        return words;
    }
    // Right-clicks the editor in the middle of the character at `position`
    // and returns the menu that opens.
    QMenu* rightClick(int position)
    {
        QPlainTextEdit* editor = w().PlusMemo1;
        QTextCursor c(editor->document());
        c.setPosition(position);
        const QPoint at = editor->cursorRect(c).center() + QPoint(2, 0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
        QApplication::sendEvent(editor->viewport(), &event);
        QMenu* shown = nullptr;
        (void)QTest::qWaitFor([&] {
            for (QMenu* menu : w().findChildren<QMenu*>())
                if (menu->isVisible())
                    shown = menu;
            return shown != nullptr;
        });
        return shown;
    }
    static QStringList texts(const QMenu* menu)
    {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << a->text();
        return out;
    }
    static void choose(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        QFAIL(qPrintable(QStringLiteral("no menu entry ") + text));
    }
};

// One step of the check dialog: checks what it shows, then answers.
struct Step {
    QString word;                 // the word the dialog shows
    TfrmSpellCheck::Action action;
    QString changeTo = {};        // typed into "Change to" (else the first suggestion stays)
    QString suggestion = {};      // a suggestion that must be offered
};

// Queues the answers to the dialog, then to the closing message box (when
// `box` is given), recording what was seen.
void answerDialog(const QList<Step>& steps, QStringList* seen, QMessageBox::StandardButton box = QMessageBox::NoButton,
                  QPlainTextEdit* editor = nullptr, int i = 0)
{
    if (i == steps.size()) {
        if (box != QMessageBox::NoButton) {
            AnswerNextModal([seen, box](QWidget* w) {
                auto* b = qobject_cast<QMessageBox*>(w);
                QVERIFY(b);
                *seen << b->windowTitle() + QStringLiteral(": ") + b->text();
                b->button(box)->click();
            });
        }
        return;
    }
    AnswerNextModal([=](QWidget* w) {
        auto* d = qobject_cast<TfrmSpellCheck*>(w);
        QVERIFY2(d, "the check dialog did not open");
        const Step& s = steps[i];
        *seen << d->edtNotFound->text();
        QCOMPARE(d->edtNotFound->text(), s.word);
        if (editor)
            QCOMPARE(editor->textCursor().selectedText(), s.word);  // the word is shown in the text
        if (!s.suggestion.isEmpty())
            QVERIFY(!d->lbSuggestions->findItems(s.suggestion, Qt::MatchExactly).isEmpty());
        if (!s.changeTo.isEmpty())
            d->edtChangeTo->setText(s.changeTo);
        answerDialog(steps, seen, box, editor, i + 1);
        QPushButton* button = nullptr;
        switch (s.action) {
        case TfrmSpellCheck::Action::Ignore: button = d->btnIgnore; break;
        case TfrmSpellCheck::Action::IgnoreAll: button = d->btnIgnoreAll; break;
        case TfrmSpellCheck::Action::Replace: button = d->btnReplace; break;
        case TfrmSpellCheck::Action::ReplaceAll: button = d->btnReplaceAll; break;
        case TfrmSpellCheck::Action::Add: button = d->btnAdd; break;
        case TfrmSpellCheck::Action::Cancel: button = d->btnCancel; break;
        }
        button->click();
    });
}

}  // namespace

class TestSpelling : public QObject {
    Q_OBJECT
    QTemporaryDir config_;

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    void misspeltWordsAreUnderlinedWhileTyping()
    {
        Writer f;
        const QString line = QStringLiteral("Helo world, naïve wrld see www.exampel.com or bob@exampel.org x2y");
        f.type(line);
        QCOMPARE(f.underlined(), (QStringList{"Helo", "wrld"}));
        // A keyword keeps its bold under the line.
        f.type(QStringLiteral("Subject: Subjct"));
        QCOMPARE(f.underlined(), QStringList{"Subjct"});
        const auto formats = f.w().PlusMemo1->document()->firstBlock().layout()->formats();
        QVERIFY(std::any_of(formats.begin(), formats.end(),
                            [](const auto& r) { return r.start == 0 && r.format.fontWeight() == QFont::Bold; }));
        // Fixing the word takes the line away.
        QTest::keyClick(f.w().PlusMemo1, Qt::Key_End);
        for (int i = 0; i < 2; ++i)  // "Subj" + "ect"
            QTest::keyClick(f.w().PlusMemo1, Qt::Key_Backspace);
        QTest::keyClicks(f.w().PlusMemo1, QStringLiteral("ect"));
        QVERIFY(f.underlined().isEmpty());
    }

    void nothingIsUnderlinedWhenTheSettingIsOff()
    {
        Writer f(true, false);
        f.type(QStringLiteral("Helo wrld"));
        QVERIFY(f.underlined().isEmpty());
        // Turned on (and off again) in the settings while the message is open.
        QVERIFY(test::OnEngine(f.engine, [](Engine& e) { EngineTestAccess::Config(e).settings.CheckSpelling = true; }));
        f.w().SettingsChanged();
        QCOMPARE(f.underlined(), (QStringList{"Helo", "wrld"}));
        QVERIFY(test::OnEngine(f.engine, [](Engine& e) { EngineTestAccess::Config(e).settings.CheckSpelling = false; }));
        f.w().SettingsChanged();
        QVERIFY(f.underlined().isEmpty());
    }

    void words_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("apostrophes") << "don't ’tis it’s 'quoted'" << QStringList{"don't", "tis", "it’s", "quoted"};
        QTest::newRow("links and files") << "see http://a.example/path report.pdf ann@b.org end."
                                         << QStringList{"see", "end"};
        QTest::newRow("glued to digits") << "abc123 4th x_y a/b ok" << QStringList{"ok"};
        QTest::newRow("greek and emoji") << "Καλημέρα😀κόσμε" << QStringList{"Καλημέρα", "κόσμε"};
    }

    void words()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QStringList found;
        for (const auto& span : MessageHighlighter::Words(text))
            found << text.mid(span.start, span.length);
        QCOMPARE(found, words);
    }

    void dialogReplacesWordsOnceAndEverywhere()
    {
        Writer f;
        f.w().PlusMemo1->setPlainText(QStringLiteral("Helo world, helo again.\nHelo there wrld."));
        QStringList seen;
        answerDialog({{"Helo", TfrmSpellCheck::Action::ReplaceAll, {}, "Hello"},
                      {"helo", TfrmSpellCheck::Action::Ignore},
                      {"wrld", TfrmSpellCheck::Action::Replace, "world"}},
                     &seen, QMessageBox::Ok, f.w().PlusMemo1);
        f.w().TBSpelling->trigger();
        QCOMPARE(seen, (QStringList{"Helo", "helo", "wrld", "Spell Check: Spell Check is completed."}));
        QCOMPARE(f.w().PlusMemo1->toPlainText(), QStringLiteral("Hello world, helo again.\nHello there world."));
        QVERIFY(f.w().Modified());
        QCOMPARE(f.underlined(0), QStringList{"helo"});
        QVERIFY(f.underlined(1).isEmpty());
        QCOMPARE(f.w().frmSpellCheck->lblDictionary->text(), QStringLiteral("Dictionary: en_US"));
    }

    void ignoreAllAddAndCancel()
    {
        Writer f;
        const QString text = QStringLiteral("Frobnitz zorp Frobnitz zorp qux");
        f.w().PlusMemo1->setPlainText(text);
        QTextCursor before = f.w().PlusMemo1->textCursor();
        before.setPosition(2);
        before.setPosition(6, QTextCursor::KeepAnchor);
        f.w().PlusMemo1->setTextCursor(before);
        QStringList seen;
        answerDialog({{"Frobnitz", TfrmSpellCheck::Action::IgnoreAll},
                      {"zorp", TfrmSpellCheck::Action::Add},
                      {"qux", TfrmSpellCheck::Action::Cancel}},
                     &seen, QMessageBox::Ok);
        f.w().TBSpelling->trigger();
        QCOMPARE(seen, (QStringList{"Frobnitz", "zorp", "qux", "Spell Check: Spell Check cancelled."}));
        QCOMPARE(f.w().PlusMemo1->toPlainText(), text);
        // The caret and selection are back where they were.
        QCOMPARE(f.w().PlusMemo1->textCursor().anchor(), 2);
        QCOMPARE(f.w().PlusMemo1->textCursor().position(), 6);
        QCOMPARE(f.underlined(), QStringList{"qux"});
        QCOMPARE(test::ReadFile(f.data.path() / kPersonalDictionaryFileName), std::string("zorp\n"));

        // The added word is known to the next window; the ignored one is not.
        Writer next(true, true, test::ReadFile(f.data.path() / kPersonalDictionaryFileName));
        next.type(text);
        QCOMPARE(next.underlined(), (QStringList{"Frobnitz", "Frobnitz", "qux"}));
    }

    // A right click on a word the dictionary does not know offers its
    // suggestions, "Add to dictionary" and "Ignore" above the editor's own
    // commands; on a known word only the editor's own.
    void rightClickOffersSuggestionsAddAndIgnore()
    {
        Writer f;
        f.type(QStringLiteral("Helo wrld zorp Helo see"));
        QCOMPARE(f.underlined(), (QStringList{"Helo", "wrld", "zorp", "Helo"}));

        QMenu* menu = f.rightClick(6);  // "wrld"
        QVERIFY(menu);
        const QStringList offered = Writer::texts(menu);
        QVERIFY2(offered.contains(QStringLiteral("world")), qPrintable(offered.join(QLatin1Char('|'))));
        QVERIFY(offered.contains(QStringLiteral("Add to dictionary")));
        QVERIFY(offered.contains(QStringLiteral("Ignore")));
        QVERIFY(offered.size() > offered.indexOf(QStringLiteral("Ignore")) + 2);  // the editor's own follow
        Writer::choose(menu, QStringLiteral("world"));
        QCOMPARE(f.w().PlusMemo1->toPlainText(), QStringLiteral("Helo world zorp Helo see"));
        QVERIFY(f.w().Modified());
        QCOMPARE(f.underlined(), (QStringList{"Helo", "zorp", "Helo"}));
        f.w().PlusMemo1->undo();  // one step, as typing
        QCOMPARE(f.w().PlusMemo1->toPlainText(), QStringLiteral("Helo wrld zorp Helo see"));
        f.w().PlusMemo1->redo();

        // Ignored for the rest of the run, everywhere in the text.
        Writer::choose(f.rightClick(1), QStringLiteral("Ignore"));
        QCOMPARE(f.underlined(), QStringList{"zorp"});

        // Added to the personal dictionary.
        Writer::choose(f.rightClick(13), QStringLiteral("Add to dictionary"));
        QVERIFY(f.underlined().isEmpty());
        QCOMPARE(test::ReadFile(f.data.path() / kPersonalDictionaryFileName), std::string("zorp\n"));

        // A known word: nothing of spelling.
        menu = f.rightClick(21);  // "see"
        QVERIFY(menu);
        QVERIFY(!Writer::texts(menu).contains(QStringLiteral("Ignore")));
        menu->close();
    }

    void cancelledCheckBeforeSendingAsks()
    {
        Writer f;
        TfrmWrite& w = f.w();
        w.edtFrom->setText(QStringLiteral("ann@example.org"));
        w.edtTo->setPlainText(QStringLiteral("bob@example.org"));
        w.edtSubject->setText(QStringLiteral("Hello"));
        w.PlusMemo1->setPlainText(QStringLiteral("Helo world"));
        // The pointer away from the tool bar: a button's hint would take the
        // status panel when the dialogs close under it.
        QCursor::setPos(w.mapToGlobal(QPoint(-1000, -1000)));
        QStringList seen;
        answerDialog({{"Helo", TfrmSpellCheck::Action::Cancel}}, &seen, QMessageBox::No);
        w.TBSend->trigger();
        QCOMPARE(seen, (QStringList{"Helo", "Spell Check: Spell Check cancelled. Do you want to send anyway?"}));
        QVERIFY(w.isVisible());
        QCOMPARE(w.StatusText(), QStringLiteral(" New message"));  // nothing was tried
    }

    void setupTakesOutPersonalWords()
    {
        Writer f(true, true, "zorp\nFrobnitz\n");
        f.type(QStringLiteral("zorp Frobnitz qux"));
        QCOMPARE(f.underlined(), QStringList{"qux"});
        QString dictionary;
        QStringList before, after;
        AnswerNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TfrmSpellSetup*>(w);
            QVERIFY2(d, "the set-up did not open");
            dictionary = d->lblDictionary->text();
            for (int i = 0; i < d->lbPersonal->count(); ++i)
                before << d->lbPersonal->item(i)->text();
            QVERIFY(!d->btnRemove->isEnabled());  // nothing chosen yet
            d->lbPersonal->findItems(QStringLiteral("zorp"), Qt::MatchExactly).first()->setSelected(true);
            QVERIFY(d->btnRemove->isEnabled());
            d->btnRemove->click();
            for (int i = 0; i < d->lbPersonal->count(); ++i)
                after << d->lbPersonal->item(i)->text();
            d->btnClose->click();
        });
        f.w().ConfigureSpelling(nullptr);
        QCOMPARE(dictionary, QStringLiteral("Dictionary: en_US (ISO8859-1)"));
        QCOMPARE(before, (QStringList{"Frobnitz", "zorp"}));
        QCOMPARE(after, QStringList{"Frobnitz"});
        // The word is marked again at once, and is gone from the file.
        QCOMPARE(f.underlined(), (QStringList{"zorp", "qux"}));
        QCOMPARE(test::ReadFile(f.data.path() / kPersonalDictionaryFileName), std::string("Frobnitz\n"));
    }

    void setupWithoutDictionarySaysWhy()
    {
        Writer f(false);
        QString text;
        bool listEnabled = true;
        AnswerNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TfrmSpellSetup*>(w);
            QVERIFY2(d, "the set-up did not open");
            text = d->lblDictionary->text();
            listEnabled = d->lbPersonal->isEnabled();
            d->btnClose->click();
        });
        f.w().ConfigureSpelling(nullptr);
        QVERIFY2(text.startsWith(QStringLiteral("Spelling is off: no dictionary in ")), qPrintable(text));
        QVERIFY(!listEnabled);
    }

    void noDictionaryTurnsSpellingOff()
    {
        Writer f(false);
        f.type(QStringLiteral("Helo wrld"));
        QVERIFY(f.underlined().isEmpty());
        bool boxShown = false;
        AnswerNextModal([&boxShown](QWidget* w) { boxShown = true; w->close(); }, 300);
        f.w().TBSpelling->trigger();
        const QString reason = QStringLiteral(" Spelling is off: no dictionary in ")
                               + QString::fromStdString(f.dictionaries.path().string())
                               + QStringLiteral(" (install hunspell-en-us)");
        QCOMPARE(f.w().StatusText(), reason);
        QTest::qWait(400);
        QVERIFY(!boxShown);
        // Pointing at the button says so too.
        QCOMPARE(f.w().TBSpelling->data().toString(), reason);
    }
};

QTEST_MAIN(TestSpelling)
#include "tst_spelling.moc"
