/*
 * Builds the General page from four groups. Fill loads the widgets from Settings, and Store writes
 * them back once Validate has accepted both number fields. Each user edit emits StatusChanged, so
 * the dialog can enable Apply; the spell-check setup button is left for the dialog to connect. The
 * message font is kept as the stored string in messageFont_, plus an optional chosenFont_ that is
 * set only when the font dialog is accepted. Store therefore changes the font only after a new
 * choice.
 */
#include "config/GeneralPage.h"

#include "app/ScreenFont.h"
#include "app/ScreenText.h"
#include "config/Named.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brimwell::ui {

namespace {

// A named check box with a Latin-1 caption.
QCheckBox* box(const char* name, const char* caption)
{
    return Named(new QCheckBox(QString::fromLatin1(caption)), name);
}

// A solid 12-pixel square of the colour, shown beside each colour's name in the list.
QIcon swatchIcon(ColorValue value)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(ToQColor(value));
    return QIcon(pixmap);
}

// A caption that hands the focus to its field when pressed, as the two
// captions around the days field do.
class FocusingLabel : public QLabel {
public:
    FocusingLabel(const QString& text, QWidget* field) : QLabel(text) { setBuddy(field); }

protected:
    // Focus moves before the base class handles the press, so clicking either caption around the
    // days field puts the cursor in the field.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (buddy())
            buddy()->setFocus(Qt::MouseFocusReason);
        QLabel::mousePressEvent(event);
    }
};

// The arrow buttons keep the day count within these bounds.
constexpr int kDeleteDaysMin = 1;
constexpr int kDeleteDaysMax = 14;

}  // namespace

GeneralPage::GeneralPage(QWidget* parent) : QWidget(parent)
{
    // One font dialog belongs to the page, and each press of the font button reuses it.
    FontDialog1 = Named(new QFontDialog(this), "FontDialog1");
    auto* grid = new QGridLayout(this);
    // The startup group spans both rows of the left column, with display above tray on the right.
    // Row 3 takes any spare height.
    grid->addWidget(startupGroup(), 0, 0, 2, 1);
    grid->addWidget(displayGroup(), 0, 1);
    grid->addWidget(trayGroup(), 1, 1);
    grid->addWidget(spellGroup(), 2, 0, 1, 2);
    grid->setRowStretch(3, 1);

    // This must run after the groups are built, because it finds their check boxes. The
    // minimize-on-close box is left out because its own handler emits StatusChanged after its
    // note.
    for (QCheckBox* b : findChildren<QCheckBox*>())
        if (b != cbMinimizeClose)
            connect(b, &QCheckBox::clicked, this, &GeneralPage::StatusChanged);
    // textEdited fires only on typing, so Fill's and the arrows' setText calls do not mark the
    // page changed here.
    for (QLineEdit* e : {edtIgnoreSize, edtDeleteDays})
        connect(e, &QLineEdit::textEdited, this, &GeneralPage::StatusChanged);
    // Both radio buttons share one handler, which reads the state of the pair.
    connect(rbPlainText, &QRadioButton::clicked, this, &GeneralPage::rbPlainTextClick);
    connect(rbViewHTML, &QRadioButton::clicked, this, &GeneralPage::rbPlainTextClick);
    connect(cbMinimizeClose, &QCheckBox::clicked, this, &GeneralPage::cbMinimizeCloseClick);
    // activated fires only on the user's choice, not when Fill selects the stored colour.
    connect(cmbJunkColor, &QComboBox::activated, this, &GeneralPage::StatusChanged);
    connect(btnFont, &QPushButton::clicked, this, &GeneralPage::btnFontClick);
    connect(Button4, &QPushButton::clicked, this, &GeneralPage::CheckForUpdates);
    connect(btnDictionaries, &QPushButton::clicked, this, &GeneralPage::btnDictionariesClick);
}

QWidget* GeneralPage::startupGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Startup Settings "));
    // The one caption that named the other platform: here autostart means
    // the desktop's autostart entry, read when the user logs in.
    cbWinStart = box("cbWinStart", "Start Brimwell when I log in.");
    cbCheckStartup = box("cbCheckStartup", "Check for junk mail at startup.");
    cbCheckTimer = box("cbCheckTimer", "Check for junk every 15 minutes.");
    cbIgnore = box("cbIgnore", "Ignore emails over");
    edtIgnoreSize = Named(new QLineEdit(QStringLiteral("30")), "edtIgnoreSize");
    cbSaveJunk = box("cbSaveJunk", "Archive messages.");
    edtDeleteDays = Named(new QLineEdit(QStringLiteral("3")), "edtDeleteDays");
    cbWatermark = box("cbWatermark", "Show watermark");
    cbHints = box("cbHints", "Show hints");
    cbCheckUpdates = box("cbCheckUpdates", "Check for updates");
    Button4 = Named(new QPushButton(QStringLiteral("Check")), "Button4");
    for (QLineEdit* e : {edtIgnoreSize, edtDeleteDays})
        e->setMaximumWidth(48);

    // Two small arrow buttons, stacked with no spacing, step the days field by one day.
    UpDown1 = Named(new QWidget, "UpDown1");
    auto* upDown = new QVBoxLayout(UpDown1);
    upDown->setContentsMargins(0, 0, 0, 0);
    upDown->setSpacing(0);
    for (auto [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
        auto* step = new QToolButton;
        step->setArrowType(arrow);
        step->setFixedSize(16, 11);
        // Each arrow shows no text, so it gets an accessible name that says which way it steps.
        step->setAccessibleName(delta > 0 ? QStringLiteral("More days") : QStringLiteral("Fewer days"));
        connect(step, &QToolButton::clicked, this, [this, d = delta] { stepDeleteDays(d); });
        upDown->addWidget(step);
    }

    // The size field's caption is the check box before it, which cannot be
    // a buddy: the field is named after it.
    edtIgnoreSize->setAccessibleName(cbIgnore->text());
    edtIgnoreSize->setAccessibleDescription(QStringLiteral("KB."));
    auto* ignore = new QHBoxLayout;
    ignore->addWidget(cbIgnore);
    ignore->addWidget(edtIgnoreSize);
    ignore->addWidget(new QLabel(QStringLiteral("KB.")));
    ignore->addStretch();
    auto* deleteAfter = new QHBoxLayout;
    // Both captions hand focus to the days field, and their texts become its accessible name and
    // description.
    auto* before = Named(new FocusingLabel(QStringLiteral("Delete junk after"), edtDeleteDays), "lblDeleteAfter");
    auto* after = Named(new FocusingLabel(QStringLiteral("days."), edtDeleteDays), "lblDays");
    edtDeleteDays->setAccessibleName(before->text());
    edtDeleteDays->setAccessibleDescription(after->text());
    deleteAfter->addWidget(before);
    deleteAfter->addWidget(edtDeleteDays);
    deleteAfter->addWidget(UpDown1);
    deleteAfter->addWidget(after);
    deleteAfter->addStretch();
    auto* updates = new QHBoxLayout;
    updates->addWidget(cbCheckUpdates);
    updates->addWidget(Button4);
    updates->addStretch();

    auto* layout = new QVBoxLayout(group);
    for (QWidget* w : {cbWinStart, cbCheckStartup, cbCheckTimer})
        layout->addWidget(w);
    layout->addLayout(ignore);
    layout->addWidget(cbSaveJunk);
    layout->addLayout(deleteAfter);
    layout->addWidget(cbWatermark);
    layout->addWidget(cbHints);
    layout->addLayout(updates);
    layout->addStretch();
    return group;
}

QWidget* GeneralPage::displayGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Message Display "));
    rbPlainText = Named(new QRadioButton(QStringLiteral("View as Plain Text")), "rbPlainText");
    rbViewHTML = Named(new QRadioButton(QStringLiteral("View as HTML")), "rbViewHTML");
    cbStripHTML = box("cbStripHTML", "Strip HTML tags");
    cbBlockImages = box("cbBlockImages", "Block Images");
    cbBlockScripts = box("cbBlockScripts", "Block Scripts");
    cmbJunkColor = Named(new QComboBox, "cmbJunkColor");
    // Every named colour except clNone and clDefault is listed without the first two characters of
    // its name. The colour value is the item's data, which selectJunkColor searches and Store
    // reads.
    for (const NamedColor& c : NamedColors()) {
        const QString name = QString::fromLatin1(c.name);
        if (name == QLatin1String("clNone") || name == QLatin1String("clDefault"))
            continue;
        cmbJunkColor->addItem(swatchIcon(c.value), name.mid(2), c.value);
    }
    btnFont = Named(new QPushButton, "btnFont");
    auto* colourLabel = FieldLabel("Junk mail colour", cmbJunkColor);
    // The button's caption is the font; its name says what it chooses.
    auto* fontLabel = FieldLabel("Message font", btnFont);

    auto* layout = new QGridLayout(group);
    layout->addWidget(rbPlainText, 0, 0);
    layout->addWidget(cbStripHTML, 1, 0);
    layout->addWidget(rbViewHTML, 0, 1);
    layout->addWidget(cbBlockImages, 1, 1);
    layout->addWidget(cbBlockScripts, 2, 1);
    layout->addWidget(colourLabel, 3, 0);
    layout->addWidget(fontLabel, 3, 1);
    layout->addWidget(cmbJunkColor, 4, 0);
    layout->addWidget(btnFont, 4, 1);
    return group;
}

QWidget* GeneralPage::trayGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" System Tray Icon "));
    cbMinimizeToTray = box("cbMinimizeToTray", "Minimize to system tray");
    cbMinimizeStartup = box("cbMinimizeStartup", "Minimize on startup");
    cbMinimizeClose = box("cbMinimizeClose", "Minimize on close");
    cbShowTrayIcon = box("cbShowTrayIcon", "Show tray icon always");
    cbShowBalloonInfo = box("cbShowBalloonInfo", "Show balloon info");
    cbYouGotMail = box("cbYouGotMail", "Notify on good mail");
    auto* layout = new QGridLayout(group);
    layout->addWidget(cbMinimizeToTray, 0, 0);
    layout->addWidget(cbMinimizeStartup, 1, 0);
    layout->addWidget(cbMinimizeClose, 2, 0);
    layout->addWidget(cbShowTrayIcon, 0, 1);
    layout->addWidget(cbShowBalloonInfo, 1, 1);
    layout->addWidget(cbYouGotMail, 2, 1);
    return group;
}

QWidget* GeneralPage::spellGroup()
{
    auto* group = new QGroupBox(QStringLiteral(" Spell Check Options "));
    cbCheckSpelling = box("cbCheckSpelling", "Automatically check spelling");
    btnConfigSpellCheck = Named(new QPushButton(QStringLiteral("Configure Spell Check")), "btnConfigSpellCheck");
    btnDictionaries = Named(new QPushButton(QStringLiteral("More Dictionaries")), "btnDictionaries");
    auto* layout = new QHBoxLayout(group);
    layout->addWidget(cbCheckSpelling);
    layout->addStretch();
    layout->addWidget(btnConfigSpellCheck);
    layout->addWidget(btnDictionaries);
    return group;
}

void GeneralPage::Fill(const Settings& s)
{
    // Fill uses setChecked and setText, which the page's change signals (clicked, textEdited,
    // activated) ignore, so filling does not enable Apply.
    cbWinStart->setChecked(s.WindowsStart);
    cbCheckStartup->setChecked(s.CheckAtStartup);
    cbCheckTimer->setChecked(s.UseTimer);
    cbIgnore->setChecked(s.IgnoreOver);
    edtIgnoreSize->setText(QString::number(s.IgnoreSize));
    cbSaveJunk->setChecked(s.ArchiveMessages);
    edtDeleteDays->setText(QString::number(s.DeleteDays));
    cbWatermark->setChecked(s.ShowWatermark);
    cbHints->setChecked(s.ShowHints);
    cbCheckUpdates->setChecked(s.CheckUpdates);
    (s.ViewHTML ? rbViewHTML : rbPlainText)->setChecked(true);
    cbStripHTML->setChecked(s.StripHTML);
    cbBlockImages->setChecked(s.BlockImages);
    cbBlockScripts->setChecked(s.BlockScripts);
    // The enabling matches rbPlainTextClick: Strip HTML is available only for plain text, and the
    // two blocks only for HTML.
    cbStripHTML->setEnabled(!s.ViewHTML);
    cbBlockImages->setEnabled(s.ViewHTML);
    cbBlockScripts->setEnabled(s.ViewHTML);
    selectJunkColor(s.JunkColor);
    cbMinimizeToTray->setChecked(s.MinimizeToTray);
    cbMinimizeStartup->setChecked(s.MinimizeStartup);
    cbMinimizeClose->setChecked(s.MinimizeOnClose);
    cbShowTrayIcon->setChecked(s.ShowIcon);
    cbShowBalloonInfo->setChecked(s.Balloon);
    cbYouGotMail->setChecked(s.NotifyIcon);
    cbCheckSpelling->setChecked(s.CheckSpelling);
    SetMessageFont(s.MessageFont);
}

void GeneralPage::SetMessageFont(const std::string& font)
{
    // chosenFont_ is cleared, so a font picked but not applied is forgotten when the page is
    // filled again or after Apply.
    messageFont_ = font;
    chosenFont_.reset();
    FontSpec spec;
    StringToFont(font, spec);
    FontDialog1->setCurrentFont(ToQFont(spec));
    SetFontCaption(ToQFont(spec));
}

void GeneralPage::selectJunkColor(ColorValue color)
{
    // A colour that is not in the list is added as an extra item named by ColorToString. Any
    // stored value can then be shown, and it is stored back unchanged.
    int at = cmbJunkColor->findData(color);
    if (at < 0) {
        cmbJunkColor->addItem(swatchIcon(color), ToScreen(ColorToString(color)), color);
        at = cmbJunkColor->count() - 1;
    }
    cmbJunkColor->setCurrentIndex(at);
}

void GeneralPage::SetFontCaption(const QFont& font)
{
    btnFont->setText(FontCaption(font));
    // The accessible description follows the caption, so a screen reader hears the font the button
    // shows.
    btnFont->setAccessibleDescription(btnFont->text());
}

std::optional<ConversionFailure> GeneralPage::Validate()
{
    // The size field is checked before the days field; the first failure is returned, and the days
    // field is then not checked.
    if (auto failure = CheckInteger(edtIgnoreSize))
        return failure;
    return CheckInteger(edtDeleteDays);
}

void GeneralPage::Store(Settings& s) const
{
    s.WindowsStart = cbWinStart->isChecked();
    s.CheckAtStartup = cbCheckStartup->isChecked();
    s.UseTimer = cbCheckTimer->isChecked();
    s.IgnoreOver = cbIgnore->isChecked();
    // If the field does not hold an integer, value_or keeps the previous setting.
    s.IgnoreSize = FieldInteger(edtIgnoreSize).value_or(s.IgnoreSize);
    s.ArchiveMessages = cbSaveJunk->isChecked();
    s.DeleteDays = FieldInteger(edtDeleteDays).value_or(s.DeleteDays);
    s.ShowWatermark = cbWatermark->isChecked();
    s.ShowHints = cbHints->isChecked();
    s.CheckUpdates = cbCheckUpdates->isChecked();
    s.ViewHTML = rbViewHTML->isChecked();
    s.StripHTML = cbStripHTML->isChecked();
    s.BlockImages = cbBlockImages->isChecked();
    s.BlockScripts = cbBlockScripts->isChecked();
    // The item data is the colour value added with each entry, read back as an int.
    s.JunkColor = cmbJunkColor->currentData().toInt();
    s.MinimizeToTray = cbMinimizeToTray->isChecked();
    s.MinimizeStartup = cbMinimizeStartup->isChecked();
    s.MinimizeOnClose = cbMinimizeClose->isChecked();
    s.ShowIcon = cbShowTrayIcon->isChecked();
    s.Balloon = cbShowBalloonInfo->isChecked();
    s.NotifyIcon = cbYouGotMail->isChecked();
    s.CheckSpelling = cbCheckSpelling->isChecked();
    // Without a new choice the stored font string stays as it is, so it is never rebuilt from a
    // QFont.
    if (chosenFont_)
        s.MessageFont = FontToString(*chosenFont_);
}

void GeneralPage::stepDeleteDays(int delta)
{
    // A field that does not read as a number counts as 1. For example, empty plus one gives 2, 14
    // plus one stays 14, and 20 with the down arrow becomes 14.
    const int now = FieldInteger(edtDeleteDays).value_or(kDeleteDaysMin);
    const int next = std::clamp(now + delta, kDeleteDaysMin, kDeleteDaysMax);
    edtDeleteDays->setText(QString::number(next));
    // setText does not fire textEdited, so the change is announced here.
    emit StatusChanged();
}

void GeneralPage::rbPlainTextClick()
{
    // The same handler runs for either radio button; it reads both, so it works whichever one was
    // clicked.
    cbStripHTML->setEnabled(rbPlainText->isChecked());
    cbBlockImages->setEnabled(rbViewHTML->isChecked());
    cbBlockScripts->setEnabled(rbViewHTML->isChecked());
    emit StatusChanged();
}

void GeneralPage::cbMinimizeCloseClick()
{
    // The note appears only when the box is being checked, not when it is cleared.
    if (cbMinimizeClose->isChecked())
        QMessageBox::information(window(), QStringLiteral("Minimize On Close"),
                                 QStringLiteral("If using this feature, the only way to close Brimwell is by "
                                                "using the tray icon popup menu."));
    emit StatusChanged();
}

void GeneralPage::btnFontClick()
{
    // Each choice starts from the stored font, not from an earlier choice.
    FontSpec spec;
    StringToFont(messageFont_, spec);
    FontDialog1->setCurrentFont(ToQFont(spec));
    // A cancelled dialog leaves chosenFont_ and the caption as they were.
    if (FontDialog1->exec() != QDialog::Accepted)
        return;
    // FromQFont copies the choice over spec, so any field QFont does not carry comes from the
    // stored font.
    chosenFont_ = FromQFont(FontDialog1->selectedFont(), spec);
    SetFontCaption(FontDialog1->selectedFont());
    emit StatusChanged();
}

void GeneralPage::btnDictionariesClick()
{
    // openUrl returns false when the page could not be opened; the error box then appears over the
    // dialog's window.
    if (!QDesktopServices::openUrl(QUrl(QString::fromLatin1(kDictionariesPage))))
        QMessageBox::critical(window(), QApplication::applicationName(), QStringLiteral("Error opening web browser."));
}

}  // namespace brimwell::ui
