/*
 * Works out a name for a widget from the texts around it and stores it as the accessible name.
 * Events seen by the filter lead to apply, which asks derivedName; that takes the widget's own
 * name from ownName and may add the title of the enclosing group. Each source text goes through
 * plainText, where an empty result means that the next source is tried. The last derived name is
 * kept in a dynamic property on the widget itself, so the object holds no state and the static
 * methods work without an instance.
 */
#include "platform/widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace {

// The name this object derived last; a different name was set by code.
constexpr const char* kDerivedProperty = "derivedAccessibleName";

// What a caption, label or hint says, as plain text: no markup, no mnemonic
// marks, the first line only, without a closing colon.
QString plainText(const QString& text) {
    // Tags are stripped only when the text looks like rich text. For example "&Filial :" loses the
    // mark, then the colon, and the last trim removes the space that stood before the colon,
    // leaving "Filial".
    QString plain = Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
    plain = plain.section(QLatin1Char('\n'), 0, 0).trimmed();
    // The search resumes after the character that moved into the gap. In "A&&B" the first '&' at 1
    // is removed, the second slides to 1 and the search goes on from 2, so "A&B" remains.
    for (qsizetype i = plain.indexOf(QLatin1Char('&')); i >= 0 && i < plain.size();
         i = plain.indexOf(QLatin1Char('&'), i + 1))
        plain.remove(i, 1);  // "&&" keeps one '&'
    if (plain.endsWith(QLatin1Char(':')))
        plain.chop(1);
    return plain.trimmed();
}

bool isEditor(const QWidget* w) {
    const bool editor = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
                        qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
                        qobject_cast<const QPlainTextEdit*>(w);
    // The line edit inside a combo or spin box is named with it.
    const QWidget* parent = w->parentWidget();
    // A widget without a parent passes this test, since qobject_cast of a null pointer gives null.
    return editor && !qobject_cast<const QComboBox*>(parent) && !qobject_cast<const QAbstractSpinBox*>(parent);
}

// Decides which siblings stand in the way between a label and an editor; other labels and plain
// containers do not.
bool takesInput(const QWidget* w) { return isEditor(w) || qobject_cast<const QAbstractButton*>(w); }

// The nearest group box with a title wins; untitled ones are passed over. The search stops at the
// window, so a group outside it never counts.
QString groupTitle(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* group = qobject_cast<const QGroupBox*>(p); group && !plainText(group->title()).isEmpty())
            return plainText(group->title());
    return {};
}

// The label just before the editor on its row, or right above it, with no
// other control in between; geometry in the common parent's coordinates.
const QLabel* placedLabel(const QWidget* editor, const QList<QLabel*>& labels, const QList<QWidget*>& siblings) {
    const QRect e = editor->geometry();
    // True when another input control touches the gap, which means that the label belongs to that
    // control. Hidden controls do not block.
    const auto between = [&](const QRect& gap) {
        for (const QWidget* s : siblings)
            if (s != editor && takesInput(s) && !s->isHidden() && s->geometry().intersects(gap))
                return true;
        return false;
    };
    const QLabel* best = nullptr;
    int bestDistance = 0;
    for (const QLabel* label : labels) {
        const QRect l = label->geometry();
        // isHidden rather than isVisible: a label in a window not yet shown is not visible, but it
        // must still count when names are derived before the first show.
        if (label->isHidden() || plainText(label->text()).isEmpty())
            continue;
        // The label's vertical centre must fall within the editor's height, so labels and editors
        // of different heights still pair up.
        const bool sameRow = l.center().y() >= e.top() && l.center().y() <= e.bottom() && l.right() < e.left();
        // Above means at most one editor height away and overlapping horizontally. For an editor
        // with top 50 and height 24, a label ending at 45 is 5 away and qualifies; one ending at
        // 20 is 30 away and does not.
        const bool above =
            l.bottom() < e.top() && e.top() - l.bottom() <= e.height() && l.left() < e.right() && l.right() > e.left();
        if (!sameRow && !above)
            continue;
        const int distance = sameRow ? e.left() - l.right() : e.top() - l.bottom();
        // The strip strictly between the two. QRect's right and bottom are inclusive, hence the
        // steps of one: a label ending at x = 89 and an editor starting at 100 leave 90 to 99.
        const QRect gap = sameRow ? QRect(QPoint(l.right() + 1, e.top()), QPoint(e.left() - 1, e.bottom()))
                                  : QRect(QPoint(e.left(), l.bottom() + 1), QPoint(e.right(), e.top() - 1));
        // A nearer label that is blocked does not replace the best one so far. At equal distance
        // the earlier label in the list stays.
        if ((!best || distance < bestDistance) && !between(gap)) {
            best = label;
            bestDistance = distance;
        }
    }
    return best;
}

QString editorLabel(const QWidget* editor) {
    const QWidget* parent = editor->parentWidget();
    if (!parent)
        return {};
    // Direct children only: placedLabel compares geometries, which share coordinates only under
    // the same parent.
    const QList<QLabel*> labels = parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // A buddy is an explicit link, so it is looked for among all the labels before any position is
    // considered. If its text is empty the result is empty too, and placement is not tried.
    for (const QLabel* label : labels)
        if (label->buddy() == editor)
            return plainText(label->text());
    if (const QLabel* label = placedLabel(editor, labels, parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)))
        return plainText(label->text());
    return {};
}

// Spin boxes fall through to the empty result, and the caller goes on to the hint.
QString placeholderOf(const QWidget* editor) {
    if (auto* line = qobject_cast<const QLineEdit*>(editor))
        return line->placeholderText();
    if (auto* combo = qobject_cast<const QComboBox*>(editor))
        return combo->placeholderText();
    if (auto* text = qobject_cast<const QTextEdit*>(editor))
        return text->placeholderText();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(editor))
        return plain->placeholderText();
    return {};
}

QString columnTitles(const QAbstractItemView* view) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return {};
    auto* table = qobject_cast<const QTableView*>(view);
    QStringList titles;
    // Columns hidden in a table view are left out, as the user does not see them; other kinds of
    // view have no such test here.
    for (int column = 0; column < model->columnCount(); ++column) {
        if (table && table->isColumnHidden(column))
            continue;
        const QString title = plainText(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        if (!title.isEmpty())
            titles << title;
    }
    return titles.join(QStringLiteral(", "));
}

// Walks outwards, so the innermost titled group box or tab page decides.
QString viewCaption(const QAbstractItemView* view) {
    for (const QWidget* p = view->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
        if (auto* group = qobject_cast<const QGroupBox*>(p); group && !plainText(group->title()).isEmpty())
            return plainText(group->title());
        // QTabWidget keeps its pages in an internal QStackedWidget, so a page is recognised by a
        // stack as parent and a tab widget as grandparent.
        auto* pages = qobject_cast<const QStackedWidget*>(p->parentWidget());
        if (auto* tabs = pages ? qobject_cast<const QTabWidget*>(pages->parentWidget()) : nullptr) {
            const QString tab = plainText(tabs->tabText(tabs->indexOf(const_cast<QWidget*>(p))));
            if (!tab.isEmpty())
                return tab;
        }
    }
    if (auto* dialog = qobject_cast<const QDialog*>(view->window()); dialog && !dialog->windowTitle().isEmpty())
        return plainText(dialog->windowTitle());
    return columnTitles(view);
}

QString ownName(const QWidget* w) {
    if (qobject_cast<const QSplitter*>(w) || qobject_cast<const QSplitterHandle*>(w))
        return QStringLiteral("Divisor");
    // A button with a caption gets no derived name, because Qt already offers the caption to
    // screen readers.
    if (auto* button = qobject_cast<const QAbstractButton*>(w))
        return plainText(button->text()).isEmpty() ? plainText(w->toolTip()) : QString();
    if (isEditor(w)) {
        for (const QString& source : {editorLabel(w), plainText(placeholderOf(w)), plainText(w->toolTip())})
            if (!source.isEmpty())
                return source;
        return {};
    }
    if (auto* view = qobject_cast<const QAbstractItemView*>(w))
        return viewCaption(view);
    if (!w->isWindow())
        return plainText(w->windowTitle());
    return {};
}

}  // namespace

AccessibleNames::AccessibleNames(QObject* parent) : QObject(parent) {}

QString AccessibleNames::derivedName(const QWidget* widget) {
    const QString own = ownName(widget);
    // Views return here because viewCaption has already looked at the group boxes; adding the
    // group would say its title twice.
    if (own.isEmpty() || qobject_cast<const QAbstractItemView*>(widget))
        return own;
    const QString group = groupTitle(widget);
    // Both texts go into one arg call, so a "%2" inside the first is not taken as a place for the
    // second.
    return group.isEmpty() || group == own ? own : QStringLiteral("%1 (%2)").arg(own, group);
}

void AccessibleNames::apply(QWidget* widget) {
    const QString current = widget->accessibleName();
    // A name that differs from the stored one came from code and is kept. An empty name is always
    // open to derivation.
    if (!current.isEmpty() && current != widget->property(kDerivedProperty).toString())
        return;
    const QString name = derivedName(widget);
    // Stored even when empty: if the sources have gone, the old derived name is cleared and a
    // later call can still set a new one.
    widget->setProperty(kDerivedProperty, name);
    if (name != current)
        widget->setAccessibleName(name);
}

bool AccessibleNames::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::ToolTipChange:
            if (watched->isWidgetType())
                apply(static_cast<QWidget*>(watched));
            break;
        default: break;
    }
    // The event is only observed; returning true would keep it from the widget.
    return false;
}
