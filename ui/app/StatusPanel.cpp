#include "app/StatusPanel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace brimwell::ui {

namespace {

// A label's own accessible object reads its text as the name, which the
// panel's fixed name replaces; this one keeps the name and offers the text
// as the value and through the text interface screen readers read labels by.
class StatusPanelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit StatusPanelAccessible(StatusPanel* panel) : QAccessibleWidget(panel, QAccessible::StaticText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return value();
        return QAccessibleWidget::text(type);  // the name; the tool tip as description
    }

    // Read-only text: no caret, no selection.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        return value().mid(startOffset, std::max(0, endOffset - startOffset));
    }
    int characterCount() const override { return int(value().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString value() const { return static_cast<const StatusPanel*>(object())->Value(); }
};

QAccessibleInterface* panelAccessible(const QString&, QObject* object)
{
    if (auto* panel = qobject_cast<StatusPanel*>(object))
        return new StatusPanelAccessible(panel);
    return nullptr;
}

}  // namespace

StatusPanel::StatusPanel(const QString& name, const QString& toolTip, QWidget* parent) : QLabel(parent)
{
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessible);
        return true;
    }();
    (void)installed;
    setAccessibleName(name);
    setToolTip(toolTip);
}

void StatusPanel::SetText(const QString& text)
{
    const QString before = Value();
    setText(text);
    if (QAccessible::isActive() && Value() != before) {
        QAccessibleTextUpdateEvent changed(this, 0, before, Value());
        QAccessible::updateAccessibility(&changed);
    }
}

}  // namespace brimwell::ui
