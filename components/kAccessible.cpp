/*
 * Installs one factory with Qt's accessibility layer that maps class names to custom interfaces
 * for the self-painted controls. Each interface reads its live widget on every query; only status
 * bar panels get interfaces of their own, registered on first use and deleted with the bar's
 * interface. Decorations are hidden twice over: containers leave them out of their child lists,
 * and a decoration reached directly reports itself invisible and empty. Press actions are queued
 * on a zero timer, so the request returns before the control's handler runs.
 */
#include "kAccessible.h"

#include "AdvButton.h"
#include "AnimatedPicture.h"
#include "Application.h"
#include "SimpleGauge.h"
#include "StatusBar.h"
#include "kBlinkLabel.h"
#include "kGradient.h"
#include "kLinkLabel.h"
#include "kscrolling.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusFrame>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace
{

// The text of a caption without its accelerator marks ("&Start" reads "Start", "&&" reads "&").
QString StripAmpersands(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Each '&' is skipped and the character after it kept as is; a trailing '&' is dropped.
    // "A&&B&" gives "A&B".
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (++i == text.size())
                break;
        }
        out += text[i];
    }
    return out;
}

// Runs a control's own action once the accessibility request that asked for it has been answered, so a
// handler that waits (a job, a modal window) never holds the caller's request.
void Later(QWidget *widget, std::function<void()> action)
{
    // The QPointer lets the queued call see that the widget was deleted in the meantime; a control
    // disabled by then is not pressed either.
    QTimer::singleShot(0, widget, [w = QPointer<QWidget>(widget), action = std::move(action)] {
        if (w && w->isEnabled())
            Guarded(action);
    });
}

bool IsDecoration(const QObject *o)
{
    return qobject_cast<const TAnimatedPicture *>(o) || qobject_cast<const TkGradient *>(o);
}

// The children a screen reader meets: what Qt lists for a widget, less the pictures and gradients that
// only decorate.
std::vector<QWidget *> ReadableChildren(const QWidget *widget)
{
    std::vector<QWidget *> out;
    // Recomputed on every call; childCount, child and indexOfChild all use this same filter, so
    // their indices agree while the children stay the same.
    for (QObject *o : widget->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Other top-level windows, menus and focus frames belong elsewhere in the tree and are
        // left out with the decorations.
        if (w && !w->isWindow() && !qobject_cast<QMenu *>(w) && !qobject_cast<QFocusFrame *>(w)
            && !IsDecoration(w))
            out.push_back(w);
    }
    return out;
}

// A window or panel that holds decorations, or a panel the window names (read as a grouping of the controls
// it holds, not as a frame).
class TContainerAccessible : public QAccessibleWidget
{
public:
    explicit TContainerAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Pane)
    {
    }

    QAccessible::Role role() const override
    {
        // A panel the window names reads as a Grouping, an unnamed one as a Pane; a window is a
        // Dialog when it has any modality.
        if (!widget()->isWindow())
            return widget()->accessibleName().isEmpty() ? QAccessible::Pane : QAccessible::Grouping;
        return widget()->windowModality() == Qt::NonModal ? QAccessible::Window : QAccessible::Dialog;
    }
    int childCount() const override { return int(ReadableChildren(widget()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const auto children = ReadableChildren(widget());
        if (index < 0 || index >= int(children.size()))
            return nullptr;
        // The child's interface may come from this factory or from Qt's own.
        return QAccessible::queryAccessibleInterface(children[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child || !child->object())
            return -1;
        const auto children = ReadableChildren(widget());
        for (size_t i = 0; i < children.size(); ++i)
            if (children[i] == child->object())
                return int(i);
        return -1;
    }
};

// A decoration reached directly (by an event it sends): nothing to read, not shown to the reader.
class TDecorationAccessible : public QAccessibleWidget
{
public:
    explicit TDecorationAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Graphic)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Marked invisible and not focusable, so readers skip it even when they reach it through
        // an event.
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return QString(); }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
};

class TGaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit TGaugeAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::ProgressBar)
    {
    }
    // Exposes the value interface, so a reader can ask for position and limits as numbers.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        // The value reads as position over maximum: position 3 with Max 10 gives "3/10".
        if (t == QAccessible::Value)
            return QString::number(gauge()->Position()) + QLatin1Char('/') + QString::number(gauge()->Max());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
    QVariant currentValue() const override { return gauge()->Position(); }
    void setCurrentValue(const QVariant &) override { } // the job moves it, not the user
    QVariant maximumValue() const override { return gauge()->Max(); }
    // The gauge's scale starts at 0.
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return double(gauge()->Step); }

private:
    TcySimpleGauge *gauge() const { return static_cast<TcySimpleGauge *>(widget()); }
};

class TGradientButtonAccessible : public QAccessibleWidget
{
public:
    explicit TGradientButtonAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Button)
    {
        // Its clicked(bool) signal is recorded as the signal that controls this button.
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            // The widget's accessible name wins; otherwise the caption without its accelerator
            // marks.
            return name.isEmpty() ? StripAmpersands(button()->text()) : name;
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        // Press is listed first, ahead of the actions the base class offers.
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            Later(button(), [b = button()] { b->click(); });
        else
            QAccessibleWidget::doAction(name);
    }
    // No key binding is reported for any action.
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    TcyAdvButton *button() const { return static_cast<TcyAdvButton *>(widget()); }
};

class TLinkAccessible : public QAccessibleWidget
{
public:
    explicit TLinkAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::Link)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? link()->Caption() : name;
        }
        case QAccessible::Description:
        case QAccessible::Value:
            // The trimmed URL serves as both description and value, while the caption is the name.
            return link()->Url().trimmed();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        // A link always reads as not yet visited.
        s.traversed = false;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        if (name == pressAction())
            Later(link(), [l = link()] { l->Click(); });
        else
            QAccessibleWidget::doAction(name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    TkLinkLabel *link() const { return static_cast<TkLinkLabel *>(widget()); }
};

// The credits, read as one text whatever part of them has scrolled into view.
class TCreditsAccessible : public QAccessibleWidget
{
public:
    explicit TCreditsAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        // Only when no accessible name is set; blank lines are dropped and the rest joined with
        // newlines.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            QStringList lines;
            for (const QString &line : static_cast<TkScrolling *>(widget())->Credits())
                if (!line.trimmed().isEmpty())
                    lines << line;
            return lines.join(QLatin1Char('\n'));
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }
};

// The message line: a status whose text is its name (the label announces each new text), present for the
// reader also in the beats a blinking hides it.
class TMessageLineAccessible : public QAccessibleWidget
{
public:
    explicit TMessageLineAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StatusBar)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return label()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        // Overrides invisible only while blinking and while the parent is shown, so a hidden beat
        // does not remove the line; a label hidden while not blinking stays invisible.
        if (label()->Blink() && label()->parentWidget() && label()->parentWidget()->isVisible())
            s.invisible = false;
        return s;
    }

private:
    TkBlinkLabel *label() const { return static_cast<TkBlinkLabel *>(widget()); }
};

// Forward declaration.
class TStatusBarAccessible;

// One panel of the status bar: a label with the panel's text.
class TStatusPanelAccessible : public QAccessibleInterface
{
public:
    // Has no QObject of its own; the panel is known by its bar and its index.
    TStatusPanelAccessible(TStatusBar *bar, int index)
        : fBar(bar)
        , fIndex(index)
    {
    }
    // The QPointer goes null when the bar is destroyed, and an index past PanelCount turns invalid
    // when panels are removed.
    bool isValid() const override { return fBar && fIndex < fBar->PanelCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return fBar ? QAccessible::queryAccessibleInterface(fBar.data())->window() : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return fBar ? QAccessible::queryAccessibleInterface(fBar.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? fBar->PanelText(fIndex) : QString();
    }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = fBar->PanelRect(fIndex);
        // PanelRect is in the bar's own coordinates; readers expect screen coordinates.
        return QRect(fBar->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        // Follows the bar's visibility, since the panel has no widget of its own.
        s.invisible = !fBar || !fBar->isVisible();
        return s;
    }

private:
    QPointer<TStatusBar> fBar;
    int fIndex;
};

class TStatusBarAccessible : public QAccessibleWidget
{
public:
    explicit TStatusBarAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::StatusBar)
    {
    }
    // The panel interfaces were registered by child(), so they are deleted here with the bar's
    // interface.
    ~TStatusBarAccessible() override
    {
        for (QAccessible::Id id : fPanels)
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return bar()->PanelCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= bar()->PanelCount())
            return nullptr;
        // Creates and registers interfaces for every index up to the one asked for: child(2) on an
        // empty vector creates panels 0, 1 and 2. fPanels is mutable because child() is const.
        while (int(fPanels.size()) <= index)
            fPanels.push_back(QAccessible::registerAccessibleInterface(
                new TStatusPanelAccessible(bar(), int(fPanels.size()))));
        return QAccessible::accessibleInterface(fPanels[size_t(index)]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Knows only the panels already created by child().
        for (size_t i = 0; i < fPanels.size(); ++i)
            if (QAccessible::accessibleInterface(fPanels[i]) == child)
                return int(i);
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // Calling child(i) creates any panel interface not yet made; x and y are in screen
        // coordinates, like rect().
        for (int i = 0; i < bar()->PanelCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

private:
    TStatusBar *bar() const { return static_cast<TStatusBar *>(widget()); }
    mutable std::vector<QAccessible::Id> fPanels;
};

QAccessibleInterface *Factory(const QString &key, QObject *object)
{
    // Qt passes the object's class name and, when no factory answers, its base classes' names in
    // turn, so a subclass of a listed control gets the same interface.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (key == QLatin1String("TcySimpleGauge"))
        return new TGaugeAccessible(w);
    if (key == QLatin1String("TcyAdvButton"))
        return new TGradientButtonAccessible(w);
    if (key == QLatin1String("TkLinkLabel"))
        return new TLinkAccessible(w);
    if (key == QLatin1String("TkScrolling"))
        return new TCreditsAccessible(w);
    if (key == QLatin1String("TkBlinkLabel"))
        return new TMessageLineAccessible(w);
    if (key == QLatin1String("TStatusBar"))
        return new TStatusBarAccessible(w);
    if (key == QLatin1String("TAnimatedPicture") || key == QLatin1String("TkGradient"))
        return new TDecorationAccessible(w);
    // Plain windows and panels that hold decorations leave them out of their children; named panels are
    // groupings.
    if (key == QLatin1String("QWidget") || key == QLatin1String("QFrame")) {
        const QObjectList &children = object->children();
        // A plain panel with neither a name nor a decoration gets nullptr, leaving it to Qt's own
        // interface.
        if (!w->accessibleName().isEmpty()
            || std::any_of(
                children.begin(), children.end(), [](const QObject *o) { return IsDecoration(o); }))
            return new TContainerAccessible(w);
    }
    return nullptr;
}

} // namespace

void InstallAccessibility()
{
    // The static flag keeps the factory from being installed twice.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(Factory);
}
