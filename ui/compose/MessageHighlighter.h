#pragma once

#include <QList>
#include <QRegularExpression>
#include <QSyntaxHighlighter>

#include <functional>

namespace brimwell::ui {

// The compose editor's marks: the header keywords of a quoted message in
// bold, web and e-mail links blue and underlined so they can be clicked, and,
// while spelling is on, a wavy red line under each word not in the dictionary.
// One highlighter does all three, since a document shows the formats of one.
class MessageHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // Says whether a word is spelt right.
    using WordCheck = std::function<bool(const QString& word)>;
    struct Span {
        int start = 0, length = 0;
        bool operator==(const Span&) const = default;
    };

    explicit MessageHighlighter(QTextDocument* document);

    // Underlines the words `check` refuses from now on; none when empty.
    void SetSpelling(WordCheck check);
    bool SpellingOn() const { return bool(check_); }

    // The link under a position of a block's text, or an empty text.
    static QString LinkAt(const QString& blockText, int position);
    // The words of a block's text that spelling looks at: runs of letters
    // (an apostrophe inside counts), except those inside a link or glued to
    // digits, underscores or a file name's dot.
    static QList<Span> Words(const QString& blockText);

protected:
    void highlightBlock(const QString& text) override;

private:
    WordCheck check_;
};

}  // namespace brimwell::ui
