#pragma once

#include <QRegularExpression>
#include <QSyntaxHighlighter>

namespace brimwell::ui {

// Underlines web and mail addresses in blue as the user types.
class AddressHighlighter : public QSyntaxHighlighter {
public:
    explicit AddressHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QRegularExpression address_;
};

}  // namespace brimwell::ui
