/*
 * Gives every picture the program shows: each Img value maps to a desktop icon-theme name and to
 * one of the program's own SVG drawings under ":/icons/". Picture asks the desktop theme first and
 * uses the own drawing when the theme lacks the name, or only the own drawing when there is no
 * theme name. Every own drawing goes through own(), which registers the compiled-in resources
 * first, so no QIcon is built before they can be found.
 */
#include "app/Icons.h"

#include <QPixmap>

// The pictures live in the static library's resources, which a linker may
// leave out unless something names them.
static void initPictures()
{
    // A function-local static runs its initializer exactly once, even with several threads
    // calling, so the resources are registered only on the first call.
    static const bool once = [] {
        Q_INIT_RESOURCE(brimwell);
        return true;
    }();
    (void)once;
}

namespace brimwell::ui {

namespace {

// The two names one picture is looked up by. An empty theme name means the own drawing is always
// used.
struct ThemedName {
    const char* theme;  // freedesktop icon naming
    const char* file;   // the program's own drawing
};

ThemedName nameOf(Img which)
{
    // A value that matches no case, such as one cast from an out-of-range integer, ends the switch
    // and gets the fallback below.
    switch (which) {
    case Img::Check: return {"mail-send-receive", "check"};
    case Img::Write: return {"mail-message-new", "write"};
    case Img::Read: return {"mail-read", "read"};
    case Img::Junk: return {"mail-mark-junk", "junk"};
    case Img::Delete: return {"edit-delete", "delete"};
    case Img::DeleteAll: return {"user-trash-full", "delete-all"};
    case Img::Archive: return {"folder", "archive"};
    case Img::Configure: return {"preferences-system", "configure"};
    case Img::About: return {"help-about", "about"};
    case Img::Exit: return {"application-exit", "exit"};
    case Img::ViewEmail: return {"mail-unread", "view"};
    // The option marks have no theme name, so they always use the own drawings.
    case Img::OptionOn: return {"", "option-on"};
    case Img::OptionOff: return {"", "option-off"};
    case Img::Reply: return {"mail-reply-sender", "reply"};
    case Img::ReplyAll: return {"mail-reply-all", "reply-all"};
    case Img::Forward: return {"mail-forward", "forward"};
    case Img::Previous: return {"go-previous", "previous"};
    case Img::Next: return {"go-next", "next"};
    case Img::PlainText: return {"text-plain", "text"};
    case Img::StripHtml: return {"format-text-strikethrough", "strip-html"};
    case Img::Html: return {"text-html", "html"};
    case Img::Raw: return {"text-x-generic", "raw"};
    case Img::Print: return {"document-print", "print"};
    case Img::Close: return {"window-close", "close"};
    case Img::NotJunk: return {"mail-mark-notjunk", "not-junk"};
    case Img::Attachment: return {"mail-attachment", "attach"};
    case Img::Send: return {"mail-send", "send"};
    case Img::AddressBook: return {"x-office-address-book", "address-book"};
    case Img::Cut: return {"edit-cut", "cut"};
    case Img::Copy: return {"edit-copy", "copy"};
    case Img::Paste: return {"edit-paste", "paste"};
    case Img::Spelling: return {"tools-check-spelling", "spelling"};
    case Img::Priority: return {"emblem-important", "priority"};
    case Img::Receipt: return {"mail-mark-read", "receipt"};
    case Img::AccountNew: return {"list-add", "account-new"};
    case Img::AccountRemove: return {"list-remove", "account-remove"};
    case Img::AccountTest: return {"network-connect", "account-test"};
    case Img::Filter: return {"view-filter", "filter"};
    case Img::Contact: return {"x-office-contact", "contact"};
    case Img::ContactPicked: return {"emblem-default", "contact-picked"};
    }
    // The own "about" drawing, with no theme name.
    return {"", "about"};
}

QIcon own(const char* file)
{
    initPictures();
    // For example, file "check" becomes ":/icons/check.svg".
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)));
}

}  // namespace

QIcon ProgramIcon() { return own("brimwell"); }

// Only index 1 gives the new-mail picture; 0 and any other value give the normal one.
QIcon TrayPicture(int index) { return own(index == 1 ? "tray-newmail" : "tray-normal"); }

QIcon Picture(Img which)
{
    const ThemedName name = nameOf(which);
    // Tests the first character, so an empty theme name skips the theme lookup.
    if (*name.theme == 0)
        return own(name.file);
    // fromTheme returns the own drawing, given as the fallback, when the current theme has no icon
    // of that name.
    return QIcon::fromTheme(QLatin1String(name.theme), own(name.file));
}

QList<QIcon> StatusPictures()
{
    // The list index is the status code, so the order must stay: 0 clean unread, 1 junk unread, 2
    // clean read, 3 junk read.
    return {own("status-clean-unread"), own("status-junk-unread"), own("status-clean-read"),
            own("status-junk-read")};
}

// Renders the drawing into a 140 by 120 pixmap.
QPixmap Watermark() { return own("watermark").pixmap(QSize(140, 120)); }

}  // namespace brimwell::ui
