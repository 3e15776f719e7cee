#include "platform/widgets/TForm.h"

#include "platform/widgets/ScrollWhenSmall.h"
#include "platform/widgets/WindowFit.h"

#include "platform/widgets/FormSubWindow.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QLayout>
#include <QMdiArea>
#include <QMenuBar>

#include <stdexcept>

TForm::TForm(QWidget* AOwner) : QWidget(AOwner, Qt::Window) {}

TForm::~TForm() {
    if (m_subWindow)
        m_subWindow->deleteLater();
}

void TForm::FormCreate(QObject*) {}
void TForm::FormClose(QObject*, TCloseAction&) {}
void TForm::FormActivate(QObject*) {}

void TForm::Show() {
    if (FormStyle == fsMDIChild)
        showAsMdiChild();
    else
        showAsWindow();
}

// Blocks the caller, not the user interface, until the form is hidden or destroyed. MDI children
// and forms already visible or in a modal loop are refused with an exception.
int TForm::ShowModal() {
    if (FormStyle == fsMDIChild)
        throw std::logic_error("Uma tela filha MDI não pode ser exibida como modal.");
    if (isVisible() || m_inModalLoop)
        throw std::logic_error("Não é possível exibir como modal uma janela que já está visível.");

    // Clears the result of an earlier showing, which would otherwise be returned again.
    m_modalResult = mrNone;
    ModalCursorScope defaultCursor;
    // Code run by the loop may delete the form. The pointer then reads null, and no member may be
    // touched after that.
    QPointer<TForm> self(this);
    QEventLoop loop;
    connect(this, &TForm::formHidden, &loop, &QEventLoop::quit);
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);

    // Qt applies a changed modality when the window is next shown, so this comes before showing.
    setWindowModality(Qt::ApplicationModal);
    m_inModalLoop = true;
    showAsWindow();
    // A handler that runs during showing may already have hidden the form. formHidden has then
    // passed, and a loop started now would have nothing to end it.
    if (isVisible())
        loop.exec(QEventLoop::DialogExec);
    if (!self)
        return mrCancel;
    m_inModalLoop = false;
    setWindowModality(Qt::NonModal);
    return m_modalResult;
}

void TForm::Close() {
    if (m_subWindow)
        m_subWindow->close();
    else
        close();
}

bool TForm::Active() const {
    if (m_subWindow) {
        QMdiArea* area = m_subWindow->mdiArea();
        return m_subWindow->isVisible() && area && area->activeSubWindow() == m_subWindow;
    }
    return isVisible() && (isActiveWindow() || QApplication::activeModalWidget() == this);
}

QWidget* TForm::ActiveControl() const {
    QWidget* focused = focusWidget();
    return focused && focused != this && isAncestorOf(focused) ? focused : nullptr;
}

// Within ShowModal, a result other than mrNone closes the form. FormClose is still asked and can
// keep it open; outside the modal loop the value is just stored.
void TForm::setModalResult(int result) {
    m_modalResult = result;
    if (result != mrNone && m_inModalLoop)
        Close();
}

void TForm::setBounds(int left, int top, int width, int height) {
    const QRect bounds(left, top, width, height);
    if (m_subWindow) {
        m_subWindow->setGeometry(bounds);
        return;
    }
    // An MDI child has no subwindow before its first showing, so the bounds wait here for
    // showAsMdiChild to apply them.
    m_pendingBounds = bounds;
    if (FormStyle != fsMDIChild) {
        move(left, top);
        resize(width, height);
    }
}

void TForm::setClientSize(int width, int height) {
    resize(width, height);
    if (m_subWindow)
        m_subWindow->adjustSize();
}

int TForm::Left() const {
    if (m_subWindow)
        return m_subWindow->x();
    // Before its first showing an MDI child reports the bounds it is going to get, not the
    // widget's own position.
    return m_pendingBounds && FormStyle == fsMDIChild ? m_pendingBounds->x() : x();
}

int TForm::Top() const {
    if (m_subWindow)
        return m_subWindow->y();
    return m_pendingBounds && FormStyle == fsMDIChild ? m_pendingBounds->y() : y();
}

QRect TForm::Bounds() const {
    if (m_subWindow)
        return m_subWindow->geometry();
    if (FormStyle == fsMDIChild && m_pendingBounds)
        return *m_pendingBounds;
    return frameGeometry();
}

QMdiSubWindow* TForm::mdiSubWindow() const { return m_subWindow; }

void TForm::setStatusText(const QString& text) {
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged(text);
}

void TForm::setMenu(QMenuBar* menu) {
    m_menu = menu;
    if (menu)
        menu->hide();
}

void TForm::placeMenu(bool insideForm) {
    if (!m_menu || !layout())
        return;
    if (insideForm) {
        layout()->setMenuBar(m_menu);
        m_menu->show();
    } else {
        // Detaches the menu bar only if it is this form's, so another one in the layout stays.
        if (layout()->menuBar() == m_menu)
            layout()->setMenuBar(nullptr);
        m_menu->hide();
    }
}

bool TForm::event(QEvent* e) {
    // An MDI child shares its window with the main form; its activation is the
    // subwindow's, reported by the MDI area.
    if (e->type() == QEvent::WindowActivate && isWindow())
        noteActivation();
    return QWidget::event(e);
}

// Qt's own version walks the focus chain of the whole window, which an MDI child shares with the
// main form and its other children. This one keeps Tab inside the form.
bool TForm::focusNextPrevChild(bool next) {
    if (!m_subWindow)
        return QWidget::focusNextPrevChild(next);
    QWidget* stop = tabStopAfter(focusWidget() ? focusWidget() : this, next);
    if (!stop)
        return false;
    stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QWidget* TForm::tabStopAfter(QWidget* from, bool next) const {
    const auto step = [next](QWidget* w) { return next ? w->nextInFocusChain() : w->previousInFocusChain(); };
    // The focus chain is a ring, so the walk ends back at the start. The start itself is not
    // returned: a form with a single tab stop yields null.
    for (QWidget* w = step(from); w != from; w = step(w)) {
        // A widget with a focus proxy is no stop of its own; its proxy is.
        if (!w->focusProxy() && isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

void TForm::closeEvent(QCloseEvent* e) {
    if (m_subWindow) {
        // The subwindow asks FormClose and carries out its action.
        e->ignore();
        m_subWindow->close();
        return;
    }
    switch (queryCloseAction()) {
        case caNone: e->ignore(); break;
        case caMinimize:
            e->ignore();
            showMinimized();
            break;
        case caHide: e->accept(); break;
        case caFree:
            e->accept();
            // Deferred because the form is still handling its close event.
            deleteLater();
            break;
    }
}

void TForm::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    // A spontaneous hide comes from the window system, for example on minimizing; it must not end
    // a modal loop or count as a new showing.
    if (e->spontaneous())
        return;
    m_activatedThisShowing = false;
    emit formHidden();
}

TCloseAction TForm::queryCloseAction() {
    // The default that FormClose may replace: an MDI child minimizes, other forms hide.
    TCloseAction action = FormStyle == fsMDIChild ? caMinimize : caHide;
    bool handled = false;
    runHandler([&] {
        FormClose(this, action);
        handled = true;
    });
    // If FormClose failed, the form stays open.
    if (!handled)
        return caNone;
    // Closing a modal form from its title bar leaves the result at mrNone, so ShowModal returns
    // mrCancel. A result set beforehand is kept.
    if (action != caNone && action != caMinimize && m_inModalLoop && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    return action;
}

void TForm::showAsWindow() {
    placeMenu(true);
    if (isMinimized())
        showNormal();
    scrollWhenSmallerThanDesigned(this);
    show();
    fitIntoScreenOnceFramed(this);
    raise();
    activateWindow();
}

void TForm::showAsMdiChild() {
    QMdiArea* area = Application ? Application->mdiArea() : nullptr;
    if (!area)
        throw std::runtime_error(
            QStringLiteral("A tela \"%1\" abre dentro da janela principal, que não está disponível.")
                .arg(windowTitle())
                .toStdString());
    placeMenu(false);
    const bool firstShowing = !m_subWindow;
    if (!m_subWindow) {
        m_subWindow = new FormSubWindow(this);
        area->addSubWindow(m_subWindow);
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* active) {
            if (active && active == m_subWindow)
                noteActivation();
        });
        if (m_pendingBounds)
            m_subWindow->setGeometry(*m_pendingBounds);
    }
    QWidget::show();
    // The subwindow's activation focuses the form's focus child; without one
    // it would take the first in the window's chain, hidden or not.
    if (!focusWidget())
        if (QWidget* first = tabStopAfter(this, true))
            first->setFocus(Qt::OtherFocusReason);
    if (m_subWindow->isMinimized())
        m_subWindow->showNormal();
    else
        m_subWindow->show();
    // Its designed or saved place may lie beyond a smaller frame's area.
    if (firstShowing)
        fitIntoMdiArea(m_subWindow);
    m_subWindow->raise();
    area->setActiveSubWindow(m_subWindow);
    // The area keeps a hidden subwindow as its active one; showing it again then
    // emits no activation, yet it is a new showing.
    if (area->activeSubWindow() == m_subWindow)
        noteActivation();
}

void TForm::noteActivation() {
    // hideEvent resets the flag. Until then, switching between windows does not run FormActivate
    // again, and the direct call in showAsMdiChild cannot double the area's signal.
    if (m_activatedThisShowing)
        return;
    m_activatedThisShowing = true;
    runHandler([this] { FormActivate(this); });
}
