/*
 * Draws the message header into an off-screen picture and then answers the pointer from what that
 * drawing recorded. Each render lays the entries out afresh and records each entry's Bounds, the
 * To, CC and Attach switch areas, and the area of a cut subject. ItemAt, the mouse handlers and
 * the hint timer all test against those records, so they reflect the most recent render.
 * UpdatePanel renders only to measure and set the height; paintEvent renders again into buffer_
 * and copies it. The hint timer uses two intervals: HintDelay before a hint shows, then
 * HintDuration while it stays up.
 */
#include "view/TvxMailPanel.h"

#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

namespace brimwell::ui {

namespace {

// The scratch image and buffer_ are this tall whatever the panel's height, so anything laid out
// below it falls outside the picture.
constexpr int kBufferHeight = 600;
constexpr int kWideClosed = 549;  // narrower one-line panels leave the date out
constexpr int kHintWidth = 200;

// The 9 x 9 pictures of the layout and line switches: a plus where
// something opens, a minus where it closes.
void drawSwitch(QPainter& p, const QRect& area, bool open)
{
    // The box is 8 by 8 from the area's top-left corner, whatever the area's size; the bars stop 2
    // pixels short of its edges.
    const QRect box(area.left(), area.top(), 8, 8);
    // save and restore hand the caller back its own pen and brush.
    p.save();
    p.setPen(Qt::gray);
    p.setBrush(Qt::white);
    p.drawRect(box);
    p.setPen(Qt::black);
    p.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
    if (open)
        p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
    p.restore();
}

}  // namespace

QString TAddrItem::ShownText() const
{
    // Mode 1 keeps what comes before the first "<" of the trimmed text: "Ann Lee <x>" gives "Ann
    // Lee " with its trailing space; text without "<" comes back untrimmed.
    if (Mode == 1) {
        const QString t = Text.trimmed();
        const int lt = t.indexOf(QLatin1Char('<'));
        return lt < 0 ? Text : t.left(lt);
    }
    // Mode 2 keeps what lies between "<" and ">": "Ann <x>" gives "x"; without both signs the
    // whole text is returned.
    if (Mode == 2) {
        const int lt = Text.indexOf(QLatin1Char('<'));
        const int gt = Text.indexOf(QLatin1Char('>'));
        return lt < 0 || gt < 0 ? Text : Text.mid(lt + 1, gt - lt - 1);
    }
    return Text;
}

// What one drawing needs beside the painter: the fonts and their measures.
struct TvxMailPanel::Pen {
    QFont plain, bold, link;
    int letterHeight;
};

TvxMailPanel::TvxMailPanel(QWidget* parent) : QWidget(parent), date_(QDateTime::currentDateTime())
{
    setObjectName(QStringLiteral("vxMailPanel1"));
    setAccessibleName(QStringLiteral("Message header"));
    setMouseTracking(true);
    setFixedHeight(40);
    setAutoFillBackground(true);
    hintWindow_ = new QLabel(this, Qt::ToolTip);
    hintWindow_->setObjectName(QStringLiteral("PanelHint"));
    hintWindow_->setWordWrap(true);
    hintWindow_->setMaximumWidth(kHintWidth);
    hintWindow_->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid black; padding: 2px; }"));
    hintTimer_.setInterval(HintDelay);
    connect(&hintTimer_, &QTimer::timeout, this, &TvxMailPanel::hintTick);
}

void TvxMailPanel::SetCaption(QString TvxCaptions::*which, const QString& text)
{
    // The member pointer picks the caption; a freshly built TvxCaptions supplies that caption's
    // default.
    captions_.*which = text.isEmpty() ? TvxCaptions{}.*which : text;
    UpdatePanel();
}

void TvxMailPanel::SetLineSpacing(int pixels)
{
    // The spacing is never below the font's line height: asking for 10 with a font 15 high gives
    // 15.
    lineSpacing_ = std::max(pixels, QFontMetrics(font()).height());
    UpdatePanel();
}

QString TvxMailPanel::DateText() const
{
    // Uses the current locale's short format, unlike the two drawn forms of the date.
    return date_.isValid() ? QLocale().toString(date_, QLocale::ShortFormat) : QString();
}

QRect TvxMailPanel::LineIconRect(int kind) const
{
    // Maps a kind to its slot of iconRects_; any other kind gets an empty rectangle. A slot is
    // empty until a render has drawn that line.
    const int i = kind == TAddrItem::To ? 0 : kind == TAddrItem::CC ? 1 : kind == TAddrItem::Attach ? 2 : -1;
    return i < 0 ? QRect() : iconRects_[i];
}

void TvxMailPanel::AddItem(int kind, const QString& text)
{
    // Item is reset first so a Hint, ShowHint or Mode set earlier does not carry into the new
    // entry; a hint has to be set on the copy in Items afterwards.
    Item.Clear();
    Item.Kind = kind;
    Item.Text = text;
    Items.push_back(Item);
}

void TvxMailPanel::ForgetHot()
{
    // The repaint takes the hover colour off the entry that was hot.
    hovering_ = false;
    hotIndex_ = -1;
    unsetCursor();
    update();
}

int TvxMailPanel::ItemAt(const QPoint& pos) const
{
    // Returns the first entry, in list order, whose last drawn bounds hold the point; entries left
    // undrawn have empty Bounds and never match.
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!Items[i].Bounds.isEmpty() && Items[i].Bounds.contains(pos))
            return static_cast<int>(i);
    return -1;
}

QString TvxMailPanel::ellipsize(const QFontMetrics& fm, const QString& text, int width) const
{
    // Characters are kept while the text so far stays strictly narrower than the room left after
    // "...": at width 100 with "..." 12 wide, the kept text stays under 88. When the room is zero
    // or less, only "..." remains.
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const int room = width - fm.horizontalAdvance(QStringLiteral("..."));
    QString built;
    for (const QChar c : text) {
        if (fm.horizontalAdvance(built + c) >= room)
            break;
        built += c;
    }
    return built + QStringLiteral("...");
}

void TvxMailPanel::UpdatePanel()
{
    // The drawing here is thrown away; only the returned height matters. Changing the height
    // resizes the panel, and resizeEvent lays it out again until the height stops changing.
    QImage scratch(std::max(1, width()), kBufferHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    const int h = render(p);
    p.end();
    if (h != height())
        setFixedHeight(h);
    update();
}

void TvxMailPanel::paintEvent(QPaintEvent*)
{
    // One off-screen picture copied in one step: no flicker while the
    // pointer moves over the entries.
    if (buffer_.size() != QSize(std::max(1, width()), kBufferHeight))
        buffer_ = QPixmap(std::max(1, width()), kBufferHeight);
    QPainter bp(&buffer_);
    const int h = render(bp);
    bp.end();
    QPainter p(this);
    // Only the part as tall as the panel is copied; if the height then changes, the next paint
    // shows the rest.
    p.drawPixmap(0, 0, buffer_, 0, 0, width(), height());
    if (h != height())
        setFixedHeight(h);
}

void TvxMailPanel::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdatePanel();
}

int TvxMailPanel::render(QPainter& p)
{
    // All three fonts start from the widget's font; letterHeight is that font's line height.
    Pen pen{font(), font(), font(), QFontMetrics(font()).height()};
    pen.bold.setBold(true);
    pen.link.setUnderline(true);
    // The whole buffer height is cleared, so nothing from an earlier, taller layout shows through.
    p.fillRect(QRect(0, 0, width(), kBufferHeight), palette().color(QPalette::Window));
    subjectHint_ = {};
    // Every entry is laid out afresh: one left out after "..." has no place.
    for (TAddrItem& item : Items)
        item.Bounds = {};
    // A line without entries keeps no switch area, so clicks there do nothing.
    for (QRect& r : iconRects_)
        r = {};
    return Expanded ? renderOpen(p, pen) : renderClosed(p, pen);
}

int TvxMailPanel::renderClosed(QPainter& p, Pen& pen)
{
    const int L = margins_.Left, T = margins_.Top, W = width();
    // With W 800, margin 20 and Indent 60, the subject gets 320 - 80 = 240 pixels, and From starts
    // at 340.
    const int S = int(W * 0.4) - (Indent + L);
    const int F = int(W * 0.4) + 20;
    const QFontMetrics fm(pen.plain), fb(pen.bold);
    p.setPen(TextColor);
    p.setFont(pen.bold);
    p.drawText(L, T + fb.ascent(), captions_.Subject);
    p.setFont(pen.plain);
    const QString subject = ellipsize(fm, SubjectText, S);
    p.drawText(L + Indent, T + fm.ascent(), subject);
    if (subject != SubjectText)
        subjectHint_ = QRect(L + Indent, T, S, pen.letterHeight);
    p.setFont(pen.bold);
    p.drawText(F, T + fb.ascent(), captions_.From);
    // The width of a sample date, kept free at the right for the date.
    const int D = fm.horizontalAdvance(QStringLiteral("00/00/00"));
    // With W 800 the sender gets 800 - 340 - D - 40 - 75 pixels; at 549 or less nothing is kept
    // free for the date, only 45 more.
    const int fromWidth = W > kWideClosed ? W - F - D - margins_.Right - 75 : W - F - margins_.Right - 45;
    // Only the first From entry is drawn and given bounds.
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Kind != TAddrItem::From)
            continue;
        const QString text = ellipsize(fm, Items[i].ShownText(), fromWidth);
        p.setFont(pen.link);
        p.setPen(int(i) == hotIndex_ ? HoverColor : LinkColor);
        p.drawText(F + 45, T + fm.ascent(), text);
        Items[i].Bounds = QRect(F + 45, T, fm.horizontalAdvance(text), pen.letterHeight);
        break;
    }
    if (W > kWideClosed && date_.isValid()) {
        p.setFont(pen.plain);
        p.setPen(TextColor);
        // A fixed numeric format here, ending about D + 10 pixels before the right margin.
        p.drawText(W - margins_.Right - D - 10, T + fm.ascent(), date_.toString(QStringLiteral("MM/dd/yyyy")));
    }
    p.setPen(BorderColor);
    p.drawLine(0, ClosedHeight - 1, W, ClosedHeight - 1);
    // The one-line layout shows a plus, since the switch opens the full layout.
    drawSwitch(p, LayoutIconRect(), true);
    return ClosedHeight;
}

int TvxMailPanel::renderOpen(QPainter& p, Pen& pen)
{
    const int x0 = margins_.Left, xv = x0 + Indent;
    // The room for values, from the indent to the right margin.
    const int V = width() - margins_.Left - margins_.Right - Indent;
    const QFontMetrics fm(pen.plain), fb(pen.bold);
    int y = margins_.Top;
    auto caption = [&](const QString& text, int at) {
        p.setFont(pen.bold);
        p.setPen(TextColor);
        p.drawText(x0, at + fb.ascent(), text);
    };
    auto link = [&](std::size_t i, const QString& text, int x, int at) {
        p.setFont(pen.link);
        p.setPen(int(i) == hotIndex_ ? HoverColor : LinkColor);
        p.drawText(x, at + fm.ascent(), text);
        // Hit areas are 3 pixels shorter than a line, so the areas of stacked lines do not touch.
        Items[i].Bounds = QRect(x, at, fm.horizontalAdvance(text), lineSpacing_ - 3);
    };
    auto first = [&](int kind) -> int {
        for (std::size_t i = 0; i < Items.size(); ++i)
            if (Items[i].Kind == kind)
                return int(i);
        return -1;
    };

    caption(captions_.Subject, y);
    // Here the subject is drawn in the current bold font, so it is measured with the bold metrics.
    const QString subject = ellipsize(fb, SubjectText, V);
    p.drawText(xv, y + fb.ascent(), subject);
    if (subject != SubjectText)
        subjectHint_ = QRect(xv, y, V, pen.letterHeight);
    y += lineSpacing_;
    caption(captions_.From, y);
    if (const int i = first(TAddrItem::From); i >= 0)
        link(std::size_t(i), Items[std::size_t(i)].ShownText(), xv, y);
    if (const int i = first(TAddrItem::ReplyTo); i >= 0) {
        y += lineSpacing_;
        caption(captions_.ReplyTo, y);
        link(std::size_t(i), Items[std::size_t(i)].ShownText().trimmed(), xv, y);
    }
    y += lineSpacing_;
    caption(captions_.Date, y);
    if (date_.isValid()) {
        p.setFont(pen.plain);
        p.setPen(TextColor);
        // The English locale keeps day and month names in English whatever the system locale is.
        p.drawText(xv, y + fm.ascent(), QLocale(QLocale::English).toString(date_, DateFormat));
    }
    // Each list adds lines only when it has entries; each BCC entry then takes a line of its own.
    y = renderListLine(p, pen, TAddrItem::To, captions_.To, ToCollapsed, y);
    y = renderListLine(p, pen, TAddrItem::CC, captions_.CC, CCCollapsed, y);
    y = renderListLine(p, pen, TAddrItem::Attach, captions_.Attach, AttachCollapsed, y);
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Kind != TAddrItem::BCC)
            continue;
        y += lineSpacing_;
        caption(captions_.BCC, y);
        link(i, Items[i].ShownText(), xv, y);
    }
    y += lineSpacing_ + margins_.Bottom;
    p.setPen(BorderColor);
    p.drawLine(0, y - 1, width(), y - 1);
    drawSwitch(p, LayoutIconRect(), false);
    return y;
}

// A To, CC or Attach line: entries side by side, separated by ", "; when one
// does not fit, "..." and an open switch (collapsed), or a new line and a
// close switch. Returns the y of its last line.
int TvxMailPanel::renderListLine(QPainter& p, Pen& pen, int kind, const QString& caption, bool collapsed, int y)
{
    const int x0 = margins_.Left, xv = x0 + Indent;
    // This works out to width() minus the right margin: 760 for a panel 800 wide.
    const int limit = xv + width() - margins_.Left - margins_.Right - Indent;
    const QFontMetrics fm(pen.plain), fb(pen.bold);
    const int slot = kind == TAddrItem::To ? 0 : kind == TAddrItem::CC ? 1 : 2;
    int x = xv;
    bool started = false;
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i].Kind != kind)
            continue;
        const QString text = Items[i].ShownText().trimmed();
        // The first entry writes the caption and places the line's 9 by 9 switch area 15 pixels
        // left of the values.
        if (!started) {
            started = true;
            y += lineSpacing_;
            p.setFont(pen.bold);
            p.setPen(TextColor);
            p.drawText(x0, y + fb.ascent(), caption);
            iconRects_[slot] = QRect(QPoint(xv - 15, y + 3), QPoint(xv - 6, y + 12));
        } else {
            p.setFont(pen.plain);
            p.setPen(LinkColor);
            p.drawText(x + 1, y + fm.ascent(), QStringLiteral(", "));
            x += 1 + fm.horizontalAdvance(QStringLiteral(", "));
            // The check covers only the next entry. When collapsed, "..." and a plus end the line,
            // and the remaining entries keep empty Bounds, so they cannot be clicked; otherwise a
            // minus is drawn and the entry wraps, leaving the ", " at the end of the line before.
            if (x + fm.horizontalAdvance(text) > limit) {
                if (collapsed) {
                    p.drawText(x + 1, y + 1 + fm.ascent(), QStringLiteral("..."));
                    drawSwitch(p, iconRects_[slot], true);
                    return y;
                }
                drawSwitch(p, iconRects_[slot], false);
                y += lineSpacing_;
                x = xv;
            }
        }
        p.setFont(pen.link);
        p.setPen(int(i) == hotIndex_ ? HoverColor : LinkColor);
        p.drawText(x, y + fm.ascent(), text);
        Items[i].Bounds = QRect(x, y, fm.horizontalAdvance(text), lineSpacing_ - 3);
        x += fm.horizontalAdvance(text);
    }
    return y;
}

void TvxMailPanel::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (const int i = ItemAt(pos); i >= 0) {
        // The same entry still hot: nothing is done, so the hint delay does not restart on every
        // move.
        if (hovering_ && hotIndex_ == i)
            return;
        hovering_ = true;
        hotIndex_ = i;
        setCursor(Qt::PointingHandCursor);
        update();
        hintTimer_.start(HintDelay);
    } else if (subjectHint_.contains(pos)) {
        hovering_ = true;
        hintTimer_.start(HintDelay);
    } else if (hovering_) {
        ForgetHot();
        hintWindow_->hide();
    }
}

void TvxMailPanel::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    // The hint window is left to the next timer tick, which hides it once the pointer is no longer
    // over an entry.
    if (hovering_)
        ForgetHot();
}

void TvxMailPanel::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton) {
        // The switch areas come from the last render; the panel is laid out again after any left
        // click, hit or not.
        if (LayoutIconRect().contains(pos)) {
            Expanded = !Expanded;
            emit Flipped();
        } else if (iconRects_[0].contains(pos)) {
            ToCollapsed = !ToCollapsed;
        } else if (iconRects_[1].contains(pos)) {
            CCCollapsed = !CCCollapsed;
        } else if (iconRects_[2].contains(pos)) {
            AttachCollapsed = !AttachCollapsed;
        }
        UpdatePanel();
    }
    // The pointer's entry as it was drawn before any relayout.
    if (hotIndex_ < 0)
        hotIndex_ = ItemAt(pos);
    // Released is sent for every button; the owner reads HotIndex, which the relayout does not
    // change.
    hovering_ = hotIndex_ >= 0;
    emit Released(e->button(), e->globalPosition().toPoint());
}

QString TvxMailPanel::ShownHint() const { return hintWindow_->isVisible() ? hintWindow_->text() : QString(); }

void TvxMailPanel::showHint(const QString& text)
{
    // When the same hint is already up, it is not moved to follow the pointer.
    if (hintWindow_->isVisible() && hintWindow_->text() == text)
        return;
    hintWindow_->setText(text);
    hintWindow_->adjustSize();
    hintWindow_->move(QCursor::pos() + QPoint(12, 16));
    hintWindow_->show();
    // The next tick comes after HintDuration and finds the window visible, so it hides the window
    // and returns the timer to HintDelay.
    hintTimer_.setInterval(HintDuration);
}

void TvxMailPanel::hintTick()
{
    // The entry hint needs the pointer still inside the hot entry, ShowHint set and a non-empty
    // Hint; failing that, a cut subject shows SubjectHint, else the whole SubjectText.
    const QPoint pos = mapFromGlobal(QCursor::pos());
    const bool overHot = hotIndex_ >= 0 && std::size_t(hotIndex_) < Items.size()
                         && Items[std::size_t(hotIndex_)].Bounds.contains(pos);
    if (overHot && Items[std::size_t(hotIndex_)].ShowHint && !Items[std::size_t(hotIndex_)].Hint.isEmpty()
        && !hintWindow_->isVisible()) {
        showHint(Items[std::size_t(hotIndex_)].Hint);
        return;
    }
    if (subjectHint_.contains(pos) && !hintWindow_->isVisible()) {
        showHint(SubjectHint.isEmpty() ? SubjectText : SubjectHint);
        return;
    }
    hintWindow_->hide();
    hintTimer_.stop();
    hintTimer_.setInterval(HintDelay);
}

}  // namespace brimwell::ui
