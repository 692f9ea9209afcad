/*
 * Keeps a window's bounds, state and named text values in the program's settings store, under one
 * group named by the window's key. The constructor installs an event filter on the window. The
 * window's first Show calls Restore, and a Close the window accepted calls Save, but only once
 * something was restored. Save and Restore share one format: coordinates as four little-endian
 * 32-bit integers, the state as one integer, and each value as plain or key-scrambled text under
 * its own name. The restored flag, set by Restore, makes the first Show the only automatic restore
 * and lets Close save.
 */
#include "controls/TvxWinRestore.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QGuiApplication>
#include <QIODevice>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <stdexcept>

namespace brimwell::ui {

namespace {

// Setting names inside the window's group; a value named the same would overwrite them.
const QString kCoordinates = QStringLiteral("WinCoordinates");
const QString kState = QStringLiteral("WinState");

QSettings openSettings()
{
    return QSettings(QStringLiteral("Velstrom"), QStringLiteral("Brimwell"));
}

// Packs each value as 4 little-endian bytes, so {10, 20, 800, 600} gives 16 bytes.
QByteArray int32s(std::initializer_list<qint32> values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    for (qint32 v : values)
        out << v;
    return bytes;
}

// Reads size/4 values and ignores trailing bytes; an empty or missing setting gives an empty
// vector.
std::vector<qint32> readInt32s(const QByteArray& bytes)
{
    std::vector<qint32> values(bytes.size() / 4);
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    for (auto& v : values)
        in >> v;
    return values;
}

// Minimised wins when both flags are set; the codes are the ones Restore tests (2 means
// maximised).
int stateCode(Qt::WindowStates state)
{
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & Qt::WindowMaximized)
        return 2;
    return 0;
}

}  // namespace

QString XorEncode(const QString& key, const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the low byte of each character is used, so each one always becomes exactly two hex
        // digits.
        int c = text[i].unicode() & 0xFF;
        if (!key.isEmpty())
            c ^= key[i % key.size()].unicode() & 0xFF;
        // Example: "A" (0x41) with key "B" (0x42) gives 0x03, written "03"; with an empty key it
        // is "41".
        out += QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return out;
}

QString XorDecode(const QString& key, const QString& hex)
{
    QString out;
    // Reads whole pairs only, so an odd last digit is dropped: "031" yields one character.
    for (qsizetype i = 0; 2 * i + 1 < hex.size(); ++i) {
        bool ok = false;
        int c = hex.mid(2 * i, 2).toInt(&ok, 16);
        if (!ok)
            c = ' ';
        if (!key.isEmpty())
            c ^= key[i % key.size()].unicode() & 0xFF;
        out += QChar(c);
    }
    return out;
}

// Parented to the window, so it is deleted with it; the defaults start as the window's geometry at
// construction.
TvxWinRestore::TvxWinRestore(QWidget* form, QString regKey)
    : QObject(form), form_(form), regKey_(std::move(regKey)), defaults_(form->geometry())
{
    ReportError = [this](const QString& text) { QMessageBox::critical(form_, QString(), text); };
    form_->installEventFilter(this);
}

void TvxWinRestore::SetDefaults(int top, int left, int height, int width)
{
    // Clamps top and left to zero or more and the size to the screen; with no screen at all the
    // requested size stands. Note the argument order differs from QRect's.
    const QScreen* screen = form_->screen() ? form_->screen() : QGuiApplication::primaryScreen();
    const QSize limit = screen ? screen->size() : QSize(width, height);
    defaults_ = QRect(std::max(0, left), std::max(0, top), std::min(width, limit.width()),
                      std::min(height, limit.height()));
}

TAppValue& TvxWinRestore::AddAppValue(TAppValue value)
{
    if (IndexOf(value.Name) >= 0)
        throw std::invalid_argument("Value name must be unique.");
    // The returned reference points into the vector and may dangle after a later add, which can
    // reallocate.
    values_.push_back(std::move(value));
    return values_.back();
}

int TvxWinRestore::IndexOf(const QString& name) const
{
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (values_[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

TAppValue* TvxWinRestore::GetValue(const QString& name)
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &values_[std::size_t(i)];
}

QString TvxWinRestore::GetAppValue(const QString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? QString() : values_[std::size_t(i)].Value;
}

void TvxWinRestore::SetAppValue(const QString& name, const QString& value)
{
    // A new name is added with no key and no handlers, so it is stored as plain text.
    if (TAppValue* item = GetValue(name))
        item->Value = value;
    else
        AddAppValue(TAppValue{name, value, {}, {}, {}});
}

void TvxWinRestore::Save()
{
    QSettings settings = openSettings();
    settings.beginGroup(regKey_);
    if (options_.SavePosition) {
        // normalGeometry keeps a maximised window's unmaximised bounds; it is invalid for a window
        // never shown, hence the fallback.
        const QRect r = form_->normalGeometry().isValid() ? form_->normalGeometry() : form_->geometry();
        settings.setValue(kCoordinates, int32s({r.left(), r.top(), r.width(), r.height()}));
    }
    if (options_.SaveState)
        settings.setValue(kState, int32s({stateCode(form_->windowState())}));
    for (TAppValue& item : values_) {
        // OnSave edits a copy: only the stored text changes, item.Value keeps its value.
        QString text = item.Value;
        if (item.OnSave)
            item.OnSave(item, text);
        settings.setValue(item.Name, item.KeyString.isEmpty() ? text : XorEncode(item.KeyString, text));
    }
    settings.endGroup();
    settings.sync();
    // The status is only reliable after sync has written the store.
    if (settings.status() != QSettings::NoError)
        report(QStringLiteral("Cannot write the window settings to %1.").arg(settings.fileName()));
}

void TvxWinRestore::Restore()
{
    // Set first, so a later Show no longer restores and a Close may save.
    restored_ = true;
    QSettings settings = openSettings();
    settings.beginGroup(regKey_);
    if (options_.SavePosition) {
        const auto c = readInt32s(settings.value(kCoordinates).toByteArray());
        // Fewer than four numbers (nothing stored) leaves the window's current geometry.
        if (c.size() >= 4)
            form_->setGeometry(c[0], c[1], c[2], c[3]);
    }
    if (options_.SaveState) {
        const auto s = readInt32s(settings.value(kState).toByteArray());
        const int state = s.empty() ? 0 : s[0];
        if (state != 0) {
            // The bounds the window returns to when unmaximised are the defaults, not the stored
            // ones.
            form_->setGeometry(defaults_);
            // A window closed while minimised comes back as a normal one.
            if (state == 2)
                form_->setWindowState(Qt::WindowMaximized);
        }
    }
    for (TAppValue& item : values_) {
        const QVariant stored = settings.value(item.Name);
        QString text = item.Value;
        // A missing or empty stored text keeps the default in item.Value; OnRestore still runs
        // with it.
        if (stored.isValid() && !stored.toString().isEmpty())
            text = item.KeyString.isEmpty() ? stored.toString() : XorDecode(item.KeyString, stored.toString());
        if (item.OnRestore)
            item.OnRestore(item, text);
        item.Value = text;
    }
    settings.endGroup();
}

void TvxWinRestore::report(const QString& text)
{
    if (ReportError)
        ReportError(text);
}

// The window handles its own show and close first; a close it refused
// (hidden to the tray instead) saves nothing.
bool TvxWinRestore::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != form_)
        return false;
    // The window's own handler runs before Restore, and returning true stops the event from being
    // delivered to it a second time.
    if (event->type() == QEvent::Show && !restored_) {
        restored_ = true;
        static_cast<QObject*>(form_)->event(event);
        Restore();
        return true;
    }
    if (event->type() == QEvent::Close) {
        // The window's close handler may ignore the event; isAccepted tells whether it really
        // closes.
        static_cast<QObject*>(form_)->event(event);
        // A window never shown (a start in the tray) was never restored: its
        // layout is the design's, not the user's, and the stored one stays.
        if (event->isAccepted() && restored_)
            Save();
        return true;
    }
    return false;
}

}  // namespace brimwell::ui
