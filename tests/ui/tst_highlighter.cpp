// The text pane's link and keyword marks: which links a line holds, and
// that a line of many megabytes is marked like any other.

#include "compose/LinkScan.h"
#include "compose/MessageHighlighter.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using namespace brimwell::ui;

namespace {

// The spans a highlighted block got underlined, as "start+length".
QStringList underlined(const QTextBlock& block)
{
    QStringList spans;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.fontUnderline())
            spans << QStringLiteral("%1+%2").arg(r.start).arg(r.length);
    return spans;
}

QStringList texts(QStringView line, const QList<LinkSpan>& spans)
{
    QStringList out;
    for (const LinkSpan& s : spans)
        out << line.mid(s.start, s.length).toString();
    return out;
}

// The links a pattern finds: what the scan must find too, on lines short
// enough for the pattern.
const QRegularExpression& linkPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?:(?:https?|ftp)://|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)\\]']"
                       "|(?:mailto:)?[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+"));
    return re;
}

QList<LinkSpan> patternLinks(const QString& line)
{
    QList<LinkSpan> spans;
    for (auto it = linkPattern().globalMatch(line); it.hasNext();) {
        const auto m = it.next();
        spans.append({m.capturedStart(), m.capturedLength()});
    }
    return spans;
}

}  // namespace

class TestHighlighter : public QObject {
    Q_OBJECT

private slots:
    void findsLinks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("web address ending a sentence") << "See http://example.org/a/b. Thanks"
                                                       << QStringList{"http://example.org/a/b"};
        QTest::newRow("in brackets") << "(https://example.org/x), [www.example.org]"
                                     << QStringList{"https://example.org/x", "www.example.org"};
        QTest::newRow("quoted, in angle brackets") << "\"ftp://files.example.org/\" <www.a.org>"
                                                   << QStringList{"ftp://files.example.org/", "www.a.org"};
        QTest::newRow("prefix alone") << "www. http:// ftp://," << QStringList{};
        QTest::newRow("mail address with its mailto") << "Write to mailto:ann.lee+news@mail.example.org."
                                                      << QStringList{"mailto:ann.lee+news@mail.example.org"};
        QTest::newRow("mail address needs a dotted domain") << "ann@localhost and bob@example.org"
                                                            << QStringList{"bob@example.org"};
        QTest::newRow("no local part") << "@example.org a@@b.org" << QStringList{};
        QTest::newRow("web address holding an @") << "http://user@example.org/x" << QStringList{"http://user@example.org/x"};
        QTest::newRow("address glued to a web prefix") << "xwww.example.org" << QStringList{"www.example.org"};
        QTest::newRow("blank other than a space ends it") << QStringLiteral("www.a.org\u00a0next")
                                                          << QStringList{"www.a.org"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void findsLinks()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, links);
        QCOMPARE(texts(line, FindLinks(line)), links);
    }

    // Lines of random pieces that make and break links: the scan finds what
    // the pattern finds.
    void agreesWithThePatternOnShortLines()
    {
        const QStringList pieces{"http://", "https://", "ftp://", "www.", "mailto:", "@", ".", ",", ")", "]", "'",
                                 "!", "?", ":", ";", "\"", "<", ">", " ", "\t", "a", "b1", "-", "_", "%", "+", "/",
                                 "x.org", "é", "w", "h"};
        QRandomGenerator random(26);
        for (int n = 0; n < 30000; ++n) {
            QString line;
            const int count = random.bounded(1, 24);
            for (int i = 0; i < count; ++i)
                line += pieces[random.bounded(int(pieces.size()))];
            QCOMPARE(texts(line, FindLinks(line)), texts(line, patternLinks(line)));
            QCOMPARE(FindLinks(line), patternLinks(line));
        }
    }

    // A line of letters, digits and dots without an "@", as long as a block
    // of hexadecimal or base64 without line breaks: a pattern that tries an
    // address at every character and runs to the end of the run each time
    // needs hours for it.
    void longLineIsMarked()
    {
        const qsizetype kLength = 4 * 1024 * 1024;
        QString line;
        line.reserve(kLength + 100);
        const QString chunk = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0123456789abc.def-");
        while (line.size() < kLength)
            line += chunk;
        line += QStringLiteral(" www.example.org/path, then To: ann@example.org.");
        const qsizetype web = line.indexOf(QStringLiteral("www.")), mail = line.indexOf(QStringLiteral("ann@"));
        QTextDocument document;
        auto* highlighter = new MessageHighlighter(&document);
        document.setPlainText(QStringLiteral("Subject: long\n") + line);
        highlighter->rehighlight();  // now, not once the event loop runs
        const QTextBlock block = document.lastBlock();
        QCOMPARE(underlined(block), (QStringList{QStringLiteral("%1+20").arg(web), QStringLiteral("%1+15").arg(mail)}));
        QCOMPARE(MessageHighlighter::LinkAt(block.text(), int(mail + 4)), QStringLiteral("ann@example.org"));
    }
};

QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
