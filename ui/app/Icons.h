#pragma once

#include <QIcon>

namespace brimwell::ui {

// The pictures of every window's tool bars, menus, lists and marks. Each
// comes from the desktop's icon theme when it has one, else from the
// program's own drawings, so the windows look at home on GNOME and KDE and
// are still complete on a bare X server.
enum class Img {
    // main window and tray
    Check, Write, Read, Junk, Delete, DeleteAll, Archive, Configure, About,
    Exit, ViewEmail, OptionOn, OptionOff,
    // viewer
    Reply, ReplyAll, Forward, Previous, Next, PlainText, StripHtml, Html, Raw, Print, Close, NotJunk, Attachment,
    // compose
    Send, AddressBook, Cut, Copy, Paste, Spelling, Priority, Receipt,
    // configuration, filters and the address picker
    AccountNew, AccountRemove, AccountTest, Filter, Contact, ContactPicked,
};

QIcon ProgramIcon();
QIcon TrayPicture(int index);  // 0 normal, 1 new mail
QIcon Picture(Img which);
// The list's status images by status code: clean unread, junk unread, clean
// read, junk read.
QList<QIcon> StatusPictures();
QPixmap Watermark();

}  // namespace brimwell::ui
