#pragma once

#include "config/IntegerField.h"
#include "settings/Settings.h"

#include <QFont>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QFontDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace brimwell::ui {

// The "General" page: start-up, message display, tray icon and spelling.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPage(QWidget* parent = nullptr);

    void Fill(const Settings& s);
    // The first field that is no integer, in the order Apply reads them.
    std::optional<ConversionFailure> Validate();
    // Copies every option into the settings; Validate() must have passed.
    void Store(Settings& s) const;
    void SetFontCaption(const QFont& font);
    // The stored message font: what the button shows and what the font
    // dialog starts from (after Fill, and again after every Apply).
    void SetMessageFont(const std::string& font);

    QCheckBox *cbWinStart, *cbCheckStartup, *cbCheckTimer, *cbIgnore, *cbSaveJunk;
    QLineEdit *edtIgnoreSize, *edtDeleteDays;
    QWidget* UpDown1;
    QCheckBox *cbWatermark, *cbHints, *cbCheckUpdates;
    QPushButton* Button4;
    QRadioButton *rbPlainText, *rbViewHTML;
    QCheckBox *cbStripHTML, *cbBlockImages, *cbBlockScripts;
    QComboBox* cmbJunkColor;
    QPushButton* btnFont;
    QCheckBox *cbMinimizeToTray, *cbMinimizeStartup, *cbMinimizeClose, *cbShowTrayIcon, *cbShowBalloonInfo,
        *cbYouGotMail;
    QCheckBox* cbCheckSpelling;
    QPushButton *btnConfigSpellCheck, *btnDictionaries;
    QFontDialog* FontDialog1;

signals:
    // A setting was changed by the user: "Apply" has something to do.
    void StatusChanged();
    void CheckForUpdates();

private:
    QWidget* startupGroup();
    QWidget* displayGroup();
    QWidget* trayGroup();
    QWidget* spellGroup();
    void stepDeleteDays(int delta);
    void rbPlainTextClick();
    void cbMinimizeCloseClick();
    void btnFontClick();
    void btnDictionariesClick();
    void selectJunkColor(ColorValue color);

    std::string messageFont_;  // the setting the font dialog starts from
    std::optional<FontSpec> chosenFont_;
};

// Where "More Dictionaries" leads: the spelling dictionaries the system's
// package manager offers.
inline constexpr const char* kDictionariesPage = "https://packages.debian.org/search?keywords=hunspell-";

}  // namespace brimwell::ui
