#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>

namespace brimwell::ui {

// The compose editor's marks: the header keywords of a quoted message in
// bold, and web and e-mail links blue and underlined so they can be clicked.
class MessageHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit MessageHighlighter(QTextDocument* document);

    // The link under a position of a block's text, or an empty text.
    static QString LinkAt(const QString& blockText, int position);

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace brimwell::ui
