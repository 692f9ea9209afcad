/*
 * A modal dialog that walks a plain text editor's document one refused word at a time. Run keeps a
 * position and a map of replace-all words. nextMisspelt goes from that position over the words
 * Words gives, replacing mapped words on the way, and selects the first one the checker refuses.
 * ask fills the fields and runs the dialog, whose buttons record an action through finish. Run
 * applies the action and moves past the word; Cancel stops the walk and leaves every change made
 * so far.
 */
#include "compose/TfrmSpellCheck.h"

#include "compose/MessageHighlighter.h"
#include "spell/SpellChecker.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

namespace brimwell::ui {

namespace {

// The next word from `position` on that the checker refuses, after the
// words to replace everywhere have been replaced on the way.
std::optional<QTextCursor> nextMisspelt(QTextDocument* doc, int& position, SpellChecker& checker,
                                        const QHash<QString, QString>& replaceAll)
{
    for (QTextBlock block = doc->findBlock(position); block.isValid(); block = block.next()) {
        const int base = block.position();
        for (const auto& span : MessageHighlighter::Words(block.text())) {
            // Words that begin before the position were dealt with already; a word starting
            // exactly there is looked at.
            if (base + span.start < position)
                continue;
            QTextCursor c(doc);
            c.setPosition(base + span.start);
            c.setPosition(base + span.start + span.length, QTextCursor::KeepAnchor);
            const QString word = c.selectedText();
            // The lookup is by exact text, so a replace-all entry for one spelling does not catch
            // the same word in another case.
            if (const auto it = replaceAll.constFind(word); it != replaceAll.constEnd()) {
                c.insertText(*it);
                // The cursor stands after the inserted text, so the walk goes on past the
                // replacement.
                position = c.position();
                // The block's text changed under the walk: look at it again.
                return nextMisspelt(doc, position, checker, replaceAll);
            }
            if (!checker.Check(word.toStdString()))
                return c;
        }
    }
    return std::nullopt;
}

}  // namespace

TfrmSpellCheck::TfrmSpellCheck(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSpellCheck"));
    setWindowTitle(QStringLiteral("Spell Check"));
    setModal(true);

    edtNotFound = new QLineEdit(this);
    edtNotFound->setObjectName(QStringLiteral("edtNotFound"));
    edtNotFound->setReadOnly(true);
    edtChangeTo = new QLineEdit(this);
    edtChangeTo->setObjectName(QStringLiteral("edtChangeTo"));
    lbSuggestions = new QListWidget(this);
    lbSuggestions->setObjectName(QStringLiteral("lbSuggestions"));
    lblDictionary = new QLabel(this);
    lblDictionary->setObjectName(QStringLiteral("lblDictionary"));

    auto* grid = new QGridLayout(this);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("&Not in dictionary:", edtNotFound), 0, 0);
    grid->addWidget(edtNotFound, 1, 0);
    grid->addWidget(label("C&hange to:", edtChangeTo), 2, 0);
    grid->addWidget(edtChangeTo, 3, 0);
    grid->addWidget(label("&Suggestions:", lbSuggestions), 4, 0);
    grid->addWidget(lbSuggestions, 5, 0, 2, 1);
    grid->addWidget(lblDictionary, 7, 0);

    auto* buttons = new QVBoxLayout;
    struct Button {
        // A reference to the member pointer, so the loop below fills btnIgnore and the rest.
        QPushButton*& button;
        const char* name;
        const char* caption;
        Action action;
    };
    const Button list[] = {
        {btnIgnore, "btnIgnore", "&Ignore", Action::Ignore},
        {btnIgnoreAll, "btnIgnoreAll", "I&gnore All", Action::IgnoreAll},
        {btnReplace, "btnReplace", "&Replace", Action::Replace},
        {btnReplaceAll, "btnReplaceAll", "Replace &All", Action::ReplaceAll},
        {btnAdd, "btnAdd", "A&dd", Action::Add},
        {btnCancel, "btnCancel", "Cancel", Action::Cancel},
    };
    for (const Button& b : list) {
        b.button = new QPushButton(QString::fromLatin1(b.caption), this);
        b.button->setObjectName(QString::fromLatin1(b.name));
        // No button takes Enter just from having the focus; ask makes Replace the default, so
        // Enter replaces.
        b.button->setAutoDefault(false);
        connect(b.button, &QPushButton::clicked, this, [this, action = b.action] { finish(action); });
        buttons->addWidget(b.button);
        // A gap after each "All" button splits the column into groups.
        if (b.action == Action::IgnoreAll || b.action == Action::ReplaceAll)
            buttons->addSpacing(8);
    }
    buttons->addStretch();
    grid->addLayout(buttons, 0, 1, 8, 1);
    btnAdd->setToolTip(QStringLiteral("Add the word to your personal dictionary"));

    connect(lbSuggestions, &QListWidget::currentTextChanged, edtChangeTo, &QLineEdit::setText);
    // The first click of a double-click makes the item current, so Change to already holds its
    // text when the replacement is made.
    connect(lbSuggestions, &QListWidget::itemDoubleClicked, this, [this] { finish(Action::Replace); });
    resize(420, 300);
}

void TfrmSpellCheck::finish(Action action)
{
    action_ = action;
    if (action == Action::Cancel)
        reject();
    else
        accept();
}

TfrmSpellCheck::Action TfrmSpellCheck::ask(const QString& word, const std::vector<std::string>& suggestions)
{
    edtNotFound->setText(word);
    lbSuggestions->clear();
    for (const std::string& s : suggestions)
        lbSuggestions->addItem(QString::fromStdString(s));
    if (lbSuggestions->count() > 0)
        lbSuggestions->setCurrentRow(0);
    else
        edtChangeTo->setText(word);
    btnReplace->setDefault(true);
    edtChangeTo->setFocus();
    // Focus and selection go to Change to, so typing replaces its text.
    edtChangeTo->selectAll();
    action_ = Action::Cancel;  // also what closing the dialog's frame means
    exec();
    return action_;
}

bool TfrmSpellCheck::Run(QPlainTextEdit& editor, SpellChecker& checker)
{
    lblDictionary->setText(QStringLiteral("Dictionary: ") + QString::fromStdString(checker.DictionaryName()));
    QTextDocument* doc = editor.document();
    QHash<QString, QString> replaceAll;
    int position = 0;
    // Ends when no refused word is left between the position and the end of the document.
    while (auto found = nextMisspelt(doc, position, checker, replaceAll)) {
        QTextCursor word = *found;
        editor.setTextCursor(word);
        editor.ensureCursorVisible();
        const QString text = word.selectedText();
        const Action action = ask(text, checker.Suggest(text.toStdString()));
        switch (action) {
        case Action::Cancel:
            return false;
        case Action::IgnoreAll:
            checker.IgnoreAll(text.toStdString());
            break;
        case Action::Add:
            try {
                // When adding fails, its message is shown and the walk goes on.
                checker.AddToPersonal(text.toStdString());
            } catch (const std::runtime_error& e) {
                QMessageBox::warning(this, windowTitle(), QString::fromStdString(e.what()));
            }
            break;
        case Action::ReplaceAll:
            // Later occurrences of the same text get the new text in nextMisspelt before they are
            // checked; this one is replaced by the fall-through.
            replaceAll.insert(text, edtChangeTo->text());
            [[fallthrough]];
        case Action::Replace:
            word.insertText(edtChangeTo->text());
            break;
        case Action::Ignore:
            break;
        }
        // Past the word or its replacement: a replacement is not checked again.
        position = word.position();
    }
    return true;
}

}  // namespace brimwell::ui
