/*
 * Exercises TvxWinRestore, which keeps a window's named text values, position and state in
 * QSettings under a section named for the window. Values are restored at the first showing and
 * saved at each accepted close. A refused close, or a close before any showing, writes nothing.
 * Restore and Save do the same work on demand, and the XorEncode and XorDecode helpers are tested
 * on their own.
 */
#include "controls/TvxWinRestore.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using namespace brimwell::ui;

namespace {

// A fresh handle on the organisation and application store the component writes, so each read sees
// what was saved before it.
QSettings store() { return QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell")); }

// The byte form the stored position and state are compared with: each value as four little-endian
// bytes, so {0} gives four zero bytes and four values give sixteen.
QByteArray int32s(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (qint32 v : values)
        out << v;
    return bytes;
}

// A window that refuses to close, as one hidden to the tray instead does.
class StubbornWindow : public QWidget {
protected:
    // Ignoring the event makes QWidget::close return false and keeps the window open.
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

}  // namespace

class TestWinRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Each test starts with no stored keys.
    void init() { store().clear(); }

    // Rows cover an empty key, a one-character key repeated over longer text, a key equal to the
    // text giving all-zero pairs, and empty text; each must also decode back to its text.
    void xorCoding_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("no key gives the codes") << "" << "AB" << "4142";
        QTest::newRow("key cycles") << "k" << "AA" << "2a2a";
        QTest::newRow("two-character key") << "ab" << "ab" << "0000";
        QTest::newRow("empty text") << "key" << "" << "";
    }
    void xorCoding()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(XorEncode(key, text), encoded);
        QCOMPARE(XorDecode(key, encoded), text);
    }

    // Decoding tolerates bad input: the test expects a pair that is not hex to come out as a space
    // and a trailing lone digit to be dropped.
    void xorDecodeOfDamagedText()
    {
        QCOMPARE(XorDecode(QString(), QStringLiteral("zz41")), QStringLiteral(" A"));
        QCOMPARE(XorDecode(QString(), QStringLiteral("414")), QStringLiteral("A"));
    }

    void valuesRestoredAtFirstShowAndSavedAtEveryClose()
    {
        {
            QWidget form;
            TvxWinRestore restore(&form, QStringLiteral("Main"));
            // With both window options off, the close stores neither WinCoordinates nor WinState,
            // as the checks after the block expect.
            restore.WinOptions() = {false, false};
            // The fields are name, default, scrambling key, a call that supplies the text to save,
            // and a call that receives the restored text.
            restore.AddAppValue({QStringLiteral("ColOrder"), QStringLiteral("0,1,2"), {},
                                 [](TAppValue&, QString& text) { text = QStringLiteral("0,2,1"); }, {}});
            form.show();
            // Lookup ignores case; nothing is stored yet, so the first showing leaves the default.
            QCOMPARE(restore.GetAppValue(QStringLiteral("colorder")), QStringLiteral("0,1,2"));
            form.close();
        }
        // Read after the form is destroyed, when its close has already saved the text the save
        // call supplied.
        QSettings settings = store();
        QCOMPARE(settings.value(QStringLiteral("Main/ColOrder")).toString(), QStringLiteral("0,2,1"));
        QVERIFY(!settings.contains(QStringLiteral("Main/WinCoordinates")));
        QVERIFY(!settings.contains(QStringLiteral("Main/WinState")));

        QWidget again;
        TvxWinRestore restore(&again, QStringLiteral("Main"));
        QString seen;
        restore.AddAppValue({QStringLiteral("ColOrder"), QStringLiteral("0,1,2"), {}, {},
                             [&seen](TAppValue&, QString& text) { seen = text; }});
        again.show();
        QCOMPARE(seen, QStringLiteral("0,2,1"));
        again.hide();
        again.show();  // restores only once
        QCOMPARE(restore.GetAppValue(QStringLiteral("ColOrder")), QStringLiteral("0,2,1"));
    }

    void refusedCloseSavesNothing()
    {
        StubbornWindow form;
        TvxWinRestore restore(&form, QStringLiteral("Main"));
        restore.AddAppValue({QStringLiteral("ColWidth"), QStringLiteral("1,2"), {}, {}, {}});
        form.show();
        QVERIFY(!form.close());
        QVERIFY(!store().contains(QStringLiteral("Main/ColWidth")));
    }

    // Nothing was restored, so the window's defaults are not what the user
    // left: a close before the first showing keeps what is stored.
    void closeBeforeTheFirstShowingSavesNothing()
    {
        store().setValue(QStringLiteral("Main/ColOrder"), QStringLiteral("0,2,1"));
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("Main"));
        restore.WinOptions() = {false, false};
        restore.AddAppValue({QStringLiteral("ColOrder"), QStringLiteral("0,1,2"), {},
                             [](TAppValue&, QString& text) { text = QStringLiteral("0,1,2"); }, {}});
        // close succeeds on a never-shown window, yet the stored text stays as it was rather than
        // becoming the save call's.
        QVERIFY(form.close());
        QCOMPARE(store().value(QStringLiteral("Main/ColOrder")).toString(), QStringLiteral("0,2,1"));
    }

    void missingOrEmptyValueKeepsTheDefault()
    {
        // A stored but empty value counts as missing: both values keep their defaults after
        // Restore.
        store().setValue(QStringLiteral("Archive/ColWidth"), QString());
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("Archive"));
        restore.AddAppValue({QStringLiteral("ColWidth"), QStringLiteral("20,175"), {}, {}, {}});
        restore.AddAppValue({QStringLiteral("ColOrder"), QStringLiteral("0,1"), {}, {}, {}});
        restore.Restore();
        QCOMPARE(restore.GetAppValue(QStringLiteral("ColWidth")), QStringLiteral("20,175"));
        QCOMPARE(restore.GetAppValue(QStringLiteral("ColOrder")), QStringLiteral("0,1"));
    }

    void scrambledValueRoundTrips()
    {
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("View"));
        restore.AddAppValue({QStringLiteral("Secret"), QStringLiteral("hello"), QStringLiteral("k3y"), {}, {}});
        restore.Save();
        // The stored text is the scrambled form under the value's key, not the plain text.
        QCOMPARE(store().value(QStringLiteral("View/Secret")).toString(), XorEncode(QStringLiteral("k3y"), QStringLiteral("hello")));
        // Clearing the value in memory proves that Restore reads it back from the store and
        // unscrambles it.
        restore.SetAppValue(QStringLiteral("Secret"), QString());
        restore.Restore();
        QCOMPARE(restore.GetAppValue(QStringLiteral("Secret")), QStringLiteral("hello"));
    }

    void positionRoundTrips()
    {
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("Compose"));
        form.setGeometry(40, 50, 300, 200);
        restore.Save();
        // Position is stored as x, y, width and height; a window in no special state stores 0.
        QCOMPARE(store().value(QStringLiteral("Compose/WinCoordinates")).toByteArray(), int32s({40, 50, 300, 200}));
        QCOMPARE(store().value(QStringLiteral("Compose/WinState")).toByteArray(), int32s({0}));
        form.setGeometry(0, 0, 100, 100);
        restore.Restore();
        QCOMPARE(form.geometry(), QRect(40, 50, 300, 200));
    }

    void minimisedWindowComesBackNormalWithDefaults()
    {
        store().setValue(QStringLiteral("View/WinCoordinates"), int32s({10, 10, 200, 100}));
        store().setValue(QStringLiteral("View/WinState"), int32s({1}));
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("View"));
        // The argument order is top, left, height, width, as the expected rectangle shows: 167
        // becomes y and 732 the width.
        restore.SetDefaults(167, 235, 500, 732);
        restore.Restore();
        // The stored minimised state discards the stored position too: the window gets the
        // defaults and no state.
        QCOMPARE(form.geometry(), QRect(235, 167, 732, 500));
        QCOMPARE(form.windowState(), Qt::WindowNoState);
    }

    void defaultsStayOnTheScreen()
    {
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("View"));
        // Defaults are kept on the screen: a negative corner moves to 0 and an oversized area
        // shrinks.
        restore.SetDefaults(-5, -7, 100000, 100000);
        QCOMPARE(restore.Defaults().topLeft(), QPoint(0, 0));
        QVERIFY(restore.Defaults().width() < 100000);
    }

    void valueNamesAreUnique()
    {
        QWidget form;
        TvxWinRestore restore(&form, QStringLiteral("Main"));
        restore.AddAppValue({QStringLiteral("ColOrder"), {}, {}, {}, {}});
        // Names are compared without case, so a second ColOrder in capitals is refused with
        // std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, restore.AddAppValue({QStringLiteral("COLORDER"), {}, {}, {}, {}}));
        QCOMPARE(restore.IndexOf(QStringLiteral("colorder")), 0);
        // IndexOf gives the position in adding order, or -1 for an unknown name.
        QCOMPARE(restore.IndexOf(QStringLiteral("ColWidth")), -1);
    }
};

QTEST_MAIN(TestWinRestore)
#include "tst_winrestore.moc"
