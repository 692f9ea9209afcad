// The text pane's link and keyword marks on long lines, as the viewer meets
// them in a message whose base64 or text has no line breaks: the link scan
// alone, a document of one such line without marks, and the same with the
// whole highlighter. Each line size should take about ten times as long as
// the one ten times shorter (linear time), whatever the line holds.
//
// With --pattern, also the regular expression the scan replaced, on the
// shorter lines only (it takes minutes on a megabyte).
//
// Usage: QT_QPA_PLATFORM=offscreen bench_highlight [--pattern]
#include "compose/LinkScan.h"
#include "compose/MessageHighlighter.h"

#include "Throughput.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cstdio>
#include <cstring>

using namespace brimwell;
using brimwell::ui::FindLinks;

namespace {

// Letters and digits without line breaks and without an "@" (hexadecimal,
// or base64 that happens to hold no "+" or "/"): one run of characters that
// may stand before an "@".
QString lettersLine(qsizetype length)
{
    const QString chunk = QStringLiteral("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0123456789abcdef");
    QString line;
    line.reserve(length + chunk.size());
    while (line.size() < length)
        line += chunk;
    line.truncate(length);
    return line;
}

// Words, addresses and links in a row, as a mailing list's digest sent
// without line breaks.
QString proseLine(qsizetype length)
{
    const QStringList words{"the", "www.example.org/page", "ann@example.org", "meeting,", "http://a.example/x?y=1",
                            "(see", "notes)", "To:", "mailto:bob@example.net.", "at", "noon"};
    QRandomGenerator random(7);
    QString line;
    line.reserve(length + 32);
    while (line.size() < length)
        line += words[random.bounded(int(words.size()))] + QLatin1Char(' ');
    line.truncate(length);
    return line;
}

// An address at every turn, none of them whole (no dot after the "@").
QString nearMissLine(qsizetype length)
{
    QString line;
    line.reserve(length + 24);
    while (line.size() < length)
        line += QStringLiteral("user_name@localhost+");
    line.truncate(length);
    return line;
}

const QRegularExpression& oldPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(?:(?:https?|ftp)://|www\\.)[^\\s<>\"]+[^\\s<>\".,;:!?)\\]']"
                       "|(?:mailto:)?[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.[A-Za-z0-9-]+)+"));
    return re;
}

double seconds(const std::function<void()>& work)
{
    const double mbPerSecond = bench::throughput(1000000, work, 3);
    return 1.0 / mbPerSecond;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool pattern = argc > 1 && std::strcmp(argv[1], "--pattern") == 0;
    struct Kind {
        const char* name;
        QString (*make)(qsizetype);
    } kinds[] = {{"letters", lettersLine}, {"prose", proseLine}, {"near-misses", nearMissLine}};
    std::printf("%-12s %10s %12s %14s %14s %12s\n", "line", "chars", "scan (s)", "document (s)", "highlight (s)",
                "links");
    for (const Kind& kind : kinds) {
        for (const qsizetype length : {qsizetype(100'000), qsizetype(1'000'000), qsizetype(10'000'000)}) {
            const QString line = kind.make(length);
            qsizetype links = 0;
            const double scan = seconds([&] { links = FindLinks(line).size(); });
            // The document laid out without marks (what showing it costs anyway),
            // and the highlighter marking it.
            const double document = seconds([&] {
                QTextDocument plain;
                plain.setPlainText(line);
                plain.documentLayout()->documentSize();
            });
            const double highlight = seconds([&] {
                QTextDocument document;
                auto* highlighter = new ui::MessageHighlighter(&document);
                document.setPlainText(line);
                highlighter->rehighlight();
            });
            std::printf("%-12s %10lld %12.4f %14.4f %14.4f %12lld\n", kind.name, static_cast<long long>(length), scan,
                        document, highlight, static_cast<long long>(links));
        }
    }
    if (pattern) {
        std::printf("\nthe pattern the scan replaced:\n");
        for (const Kind& kind : kinds) {
            for (const qsizetype length : {qsizetype(10'000), qsizetype(30'000), qsizetype(60'000)}) {
                const QString line = kind.make(length);
                qsizetype links = 0;
                const double took = seconds([&] {
                    links = 0;
                    for (auto it = oldPattern().globalMatch(line); it.hasNext(); it.next())
                        ++links;
                });
                std::printf("%-12s %10lld %12.4f %42lld\n", kind.name, static_cast<long long>(length), took,
                            static_cast<long long>(links));
            }
        }
    }
    return 0;
}
