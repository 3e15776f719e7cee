#include "host/FormLayout.h"

#include "host/LayoutStore.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TForm.h"
#include "platform/widgets/WindowFit.h"

#include <QEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>

namespace {

// Entries turn null when their form, which owns the layout, is destroyed. They stay in the list,
// so a reader must test each one.
QList<QPointer<FormLayout>>& keptLayouts() {
    static QList<QPointer<FormLayout>> layouts;
    return layouts;
}

bool inNormalState(const QWidget* window) {
    return !(window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

}  // namespace

void FormLayout::keep(TForm* form) {
    // A second call for the same form does nothing; otherwise the saved layout would be recorded
    // as the default.
    if (!form || form->findChild<FormLayout*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    keptLayouts() << new FormLayout(form);
}

void FormLayout::restoreDefaults() {
    // The store is emptied first; m_applying, set in applyDefaults(), keeps width signals raised
    // meanwhile from filling it again.
    LayoutStore::clear();
    for (const QPointer<FormLayout>& layout : std::as_const(keptLayouts()))
        if (layout)
            layout->applyDefaults();
    LayoutStore::flush();
}

FormLayout::FormLayout(TForm* form) : QObject(form), m_form(form) {
    // A grid without an objectName has no key of its own to be stored under, so it is left out.
    for (TDBGrid* grid : form->findChildren<TDBGrid*>())
        if (!grid->objectName().isEmpty() && grid->Columns().count() > 0)
            keepGrid(grid);
    if (form->FormStyle == fsMDIChild) {
        // Taken before the saved bounds are applied, or restoreDefaults() would give back the
        // user's place instead of the designed one.
        m_defaultBounds = form->Bounds();
        if (const std::optional<QRect> saved = LayoutStore::rect(key(form, "janela")))
            form->setBounds(saved->x(), saved->y(), saved->width(), saved->height());
    } else if (form->testAttribute(Qt::WA_Moved)) {
        m_defaultPlace = form->pos();
    }
    // Splitters have their panes only once laid out, at the first showing;
    // a window's place is set at each showing.
    form->installEventFilter(this);
}

// Gives "form/janela" for the form itself and "form/grid/colunas" for a part of it, so equal part
// names on two forms do not clash as long as the forms' names differ.
QString FormLayout::key(const QObject* part, const char* what) const {
    const QString name = QString::fromLatin1(what);
    if (part == m_form)
        return m_form->objectName() + QLatin1Char('/') + name;
    return m_form->objectName() + QLatin1Char('/') + part->objectName() + QLatin1Char('/') + name;
}

void FormLayout::keepGrid(TDBGrid* grid) {
    // The order matters: the default is read before the saved widths replace it, and the signal is
    // connected last, so restoring does not write to the store.
    m_defaultWidths.append({grid, grid->columnWidths()});
    if (const std::optional<QList<int>> saved = LayoutStore::sizes(key(grid, "colunas"), grid->Columns().count()))
        grid->setColumnWidths(*saved);
    connect(grid, &TDBGrid::columnWidthsChanged, this, [this, grid] {
        if (!m_applying)
            LayoutStore::setSizes(key(grid, "colunas"), grid->columnWidths());
    });
}

void FormLayout::keepSplitter(QSplitter* splitter) {
    m_defaultPanes.append({splitter, splitter->sizes()});
    if (const std::optional<QList<int>> saved = LayoutStore::sizes(key(splitter, "paineis"), splitter->count())) {
        const QScopedValueRollback applying(m_applying, true);
        splitter->setSizes(*saved);
    }
    connect(splitter, &QSplitter::splitterMoved, this,
            [this, splitter] { LayoutStore::setSizes(key(splitter, "paineis"), splitter->sizes()); });
}

bool FormLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_form && event->type() == QEvent::Show) {
        // Filled at the first showing that finds a named splitter. Later showings skip the search,
        // which would otherwise take the user's panes as defaults and connect each splitter twice.
        if (m_defaultPanes.isEmpty())
            for (QSplitter* splitter : m_form->findChildren<QSplitter*>())
                if (!splitter->objectName().isEmpty())
                    keepSplitter(splitter);
        // An MDI child is moved and resized through its subwindow, so that is watched too. Qt
        // keeps a single entry for a filter installed again, so repeated showings do no harm.
        if (QMdiSubWindow* window = m_form->mdiSubWindow())
            window->installEventFilter(this);
        else if (m_form->isWindow())
            keepPlace();
        // Set only after keepPlace(), so that moves before and during the first placing are not
        // saved.
        m_shown = true;
    }
    // A window's own moves reach it from the platform, maybe once it is hidden again.
    if (watched == m_form && event->type() == QEvent::Hide && m_form->isWindow() && m_shown)
        savePlace();
    const bool place = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    // For an MDI child only the subwindow's events count; the form's own moves inside its frame
    // say nothing about its place.
    if (place && !m_applying && (watched == m_form->mdiSubWindow() || (watched == m_form && m_form->isWindow())))
        savePlace();
    return false;
}

void FormLayout::keepPlace() {
    // A place the window already holds stays as it is, as at a first start (its
    // designed place, recorded again by the move that restored it).
    if (const std::optional<QRect> saved = LayoutStore::rect(key(m_form, "janela"));
        saved && saved->topLeft() != m_form->pos()) {
        const QScopedValueRollback applying(m_applying, true);
        // A place from a larger screen comes back into this one's area.
        m_form->move(saved->topLeft());
        fitIntoScreen(m_form);
    }
}

void FormLayout::savePlace() {
    QWidget* window = m_form->mdiSubWindow() ? static_cast<QWidget*>(m_form->mdiSubWindow()) : m_form;
    // The geometry of a maximized, minimized or full-screen window is not stored, so the last
    // normal place survives.
    if (!m_shown || !inNormalState(window))
        return;
    LayoutStore::setRect(key(m_form, "janela"),
                         m_form->mdiSubWindow() ? placeInArea() : QRect(m_form->pos(), m_form->size()));
}

QRect FormLayout::placeInArea() const {
    QMdiSubWindow* window = m_form->mdiSubWindow();
    QMdiArea* area = window->mdiArea();
    // The subwindow's geometry is relative to the visible part of the area. With the horizontal
    // bar at 120, a window seen at x = 50 is stored as 170; applyDefaults() subtracts the bars
    // again.
    return area
               ? window->geometry().translated(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value())
               : window->geometry();
}

void FormLayout::applyDefaults() {
    const QScopedValueRollback applying(m_applying, true);
    for (const auto& [grid, widths] : std::as_const(m_defaultWidths))
        if (grid)
            grid->setColumnWidths(widths);
    for (const auto& [splitter, panes] : std::as_const(m_defaultPanes))
        if (splitter)
            splitter->setSizes(panes);
    if (QMdiSubWindow* window = m_form->mdiSubWindow()) {
        // Back to the normal state first, so that the geometry set below is that of an ordinary
        // window.
        if (!inNormalState(window))
            window->showNormal();
        QRect bounds = *m_defaultBounds;
        if (QMdiArea* area = window->mdiArea())
            bounds.translate(-area->horizontalScrollBar()->value(), -area->verticalScrollBar()->value());
        window->setGeometry(bounds);
    } else if (m_defaultBounds) {
        m_form->setBounds(m_defaultBounds->x(), m_defaultBounds->y(), m_defaultBounds->width(),
                          m_defaultBounds->height());
    } else if (m_defaultPlace) {
        m_form->move(*m_defaultPlace);
    } else if (m_form->isWindow() && Application && Application->MainForm()) {
        // A window without a designed place got its first one from the window manager; back to a place of
        // ours, over the main window.
        const QRect main = Application->MainForm()->frameGeometry();
        // Centres the frame on the main window: a centre of (960, 540) and a frame of 800 by 600
        // give (560, 240).
        m_form->move(main.center() - QPoint(m_form->frameGeometry().width() / 2, m_form->frameGeometry().height() / 2));
    }
}
