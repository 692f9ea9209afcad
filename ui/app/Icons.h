#pragma once

#include <QIcon>

namespace brimwell::ui {

// The pictures of the tool bar, menus and list. Each comes from the desktop's
// icon theme when it has one, else from the program's own drawings, so the
// window looks at home on GNOME and KDE and still complete on a bare X server.
enum class Img {
    Check, Write, Read, Junk, Delete, DeleteAll, Archive, Configure, About,
    Exit, ViewEmail, OptionOn, OptionOff,
};

QIcon ProgramIcon();
QIcon TrayPicture(int index);  // 0 normal, 1 new mail
QIcon Picture(Img which);
// The list's status images by status code: clean unread, junk unread, clean
// read, junk read.
QList<QIcon> StatusPictures();
QPixmap Watermark();

}  // namespace brimwell::ui
