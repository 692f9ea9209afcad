#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace brimwell::ui {

// Scrambles a stored text with a key: each character XOR the key's
// character at the same position (cycled), as two lower-case hex digits.
QString XorEncode(const QString& key, const QString& text);
// The reverse; a pair that is not hexadecimal reads as a blank.
QString XorDecode(const QString& key, const QString& hex);

// One named value kept for a window besides its bounds. The handlers may
// change the text on its way to and from the store.
struct TAppValue {
    QString Name;
    QString Value;      // the default until restored
    QString KeyString;  // scrambles the stored text when not empty
    std::function<void(TAppValue&, QString&)> OnSave;
    std::function<void(TAppValue&, QString&)> OnRestore;
};

// Remembers a window's position, size and state, and its named values, in
// the user's settings (QSettings of "Velstrom"/"Brimwell", one group per
// window). It restores them when the window is first shown and saves them
// whenever it really closes (a window hidden instead of closed, or closed
// before anything was restored, saves nothing), without code in the window:
// it watches the window's events.
class TvxWinRestore : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool SavePosition = true;
        bool SaveState = true;
    };

    TvxWinRestore(QWidget* form, QString regKey);

    const QString& RegKey() const { return regKey_; }
    Options& WinOptions() { return options_; }
    // The bounds used when the window comes back maximised or minimised;
    // kept on the screen.
    void SetDefaults(int top, int left, int height, int width);
    QRect Defaults() const { return defaults_; }

    // Throws std::invalid_argument "Value name must be unique." for a name
    // already used (names are compared without regard to case).
    TAppValue& AddAppValue(TAppValue value);
    int IndexOf(const QString& name) const;
    TAppValue* GetValue(const QString& name);
    QString GetAppValue(const QString& name) const;
    void SetAppValue(const QString& name, const QString& value);

    void Save();
    void Restore();

    // Where the errors of a save or restore go (a message box by default).
    std::function<void(const QString&)> ReportError;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report(const QString& text);

    QWidget* form_;
    QString regKey_;
    Options options_;
    QRect defaults_;
    std::vector<TAppValue> values_;
    bool restored_ = false;
};

}  // namespace brimwell::ui
