#pragma once

#include <QDateTime>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;

namespace brimwell::ui {

// One entry of the header panel: an address or an attachment name.
struct TAddrItem {
    enum Kinds : int { From = 0, ReplyTo = 1, To = 2, CC = 3, BCC = 4, Attach = 5 };
    QString Hint;
    bool ShowHint = false;
    QString Text;
    int Kind = From;
    int Mode = 0;  // 0/3 whole text, 1 before "<", 2 between "<" and ">"
    QRect Bounds;  // where it was last drawn; empty when not drawn

    void Clear() { *this = TAddrItem{}; }
    QString ShownText() const;
};

struct TvxCaptions {
    QString Subject = QStringLiteral("Subject"), Date = QStringLiteral("Date"), From = QStringLiteral("From"),
            ReplyTo = QStringLiteral("Reply-To"), To = QStringLiteral("To"), CC = QStringLiteral("CC"),
            BCC = QStringLiteral("BCC"), Attach = QStringLiteral("Attach");
};

struct TvxMargins {
    int Left = 20, Right = 40, Top = 8, Bottom = 4;
};

// The message header at the top of the viewer: subject, sender, date,
// recipients and attachment names, the entries drawn as links that light up
// under the pointer. A full layout of several lines, or one line; long To, CC
// and Attach lines cut with "..." or wrapped. The owner fills the entries and
// reads which one is under the pointer; what a click does is the owner's.
class TvxMailPanel : public QWidget {
    Q_OBJECT
public:
    explicit TvxMailPanel(QWidget* parent = nullptr);

    std::vector<TAddrItem> Items;
    TAddrItem Item;  // the working entry owners fill and append

    const TvxCaptions& Captions() const { return captions_; }
    // An empty caption gets its default back.
    void SetCaption(QString TvxCaptions::*which, const QString& text);
    TvxMargins& Margins() { return margins_; }

    void SetDate(const QDateTime& date) { date_ = date; }  // invalid: no date
    QDateTime Date() const { return date_; }
    QString DateText() const;
    QString SubjectText;
    QString SubjectHint;
    QString DateFormat = QStringLiteral("dddd, MMMM dd, yyyy hh:mm:ss");
    int ClosedHeight = 28;
    int HintDelay = 250, HintDuration = 2000;
    int Indent = 60;
    void SetLineSpacing(int pixels);
    int LineSpacing() const { return lineSpacing_; }
    QColor BorderColor{Qt::lightGray}, HoverColor{Qt::red}, LinkColor{Qt::blue}, TextColor{Qt::black};

    bool Expanded = true;
    bool ToCollapsed = true, CCCollapsed = true, AttachCollapsed = true;
    int HotIndex() const { return hotIndex_; }
    bool Hovering() const { return hovering_; }
    // Forgets the entry under the pointer (after a click was handled).
    void ForgetHot();
    // The entry at a point of the panel, or -1.
    int ItemAt(const QPoint& pos) const;

    // Lays the entries out with the current layout, sets the height and
    // repaints; the entries' Bounds are valid afterwards.
    void UpdatePanel();
    // Where the subject was cut (empty when it fits), and the icon areas.
    QRect SubjectHintRect() const { return subjectHint_; }
    QRect LayoutIconRect() const { return QRect(5, 5, 10, 10); }
    QRect LineIconRect(int kind) const;
    QString ShownHint() const;  // the hint showing now, or empty

    void AddItem(int kind, const QString& text);

signals:
    void Flipped();
    // A mouse button was released over the panel (the owner reads HotIndex).
    void Released(Qt::MouseButton button, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    struct Pen;
    int render(QPainter& p);
    int renderClosed(QPainter& p, Pen& pen);
    int renderOpen(QPainter& p, Pen& pen);
    int renderListLine(QPainter& p, Pen& pen, int kind, const QString& caption, bool collapsed, int y);
    QString ellipsize(const QFontMetrics& fm, const QString& text, int width) const;
    void hintTick();
    void showHint(const QString& text);

    TvxCaptions captions_;
    TvxMargins margins_;
    QDateTime date_;
    int lineSpacing_ = 15;
    int hotIndex_ = -1;
    bool hovering_ = false;
    QRect subjectHint_;
    QRect iconRects_[3];  // To, CC, Attach
    QPixmap buffer_;
    QTimer hintTimer_;
    QLabel* hintWindow_;
};

}  // namespace brimwell::ui
