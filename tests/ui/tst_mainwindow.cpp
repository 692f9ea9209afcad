#include "app/MainWindow.h"

#include <QtTest>

using brimwell::ui::TForm1;

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void captionAndFixedFrame()
    {
        TForm1 window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Brimwell v2.21"));
        QCOMPARE(window.size(), QSize(546, 361));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
