/*
 * Shows one busy box for the whole application. ActiveShowAvi and DeactiveShowAvi switch a single
 * shared state; starts do not nest, so a second start is refused and the first stop ends the
 * display. An observer, if set, hears of each call, including those without effect.
 */
#include "host/ShowAvi.h"

#include "host/BusyOverlay.h"

#include <QApplication>
#include <QPointer>

namespace {

struct State {
    bool active = false;
    TShowAvi kind = saNenhum;
    // A QPointer because the overlay may be destroyed while the state is active; the stop then
    // skips it.
    QPointer<BusyOverlay> overlay;
    std::function<void(host::ShowAviEvent, TShowAvi)> observer;
};

State& state() {
    static State s;
    return s;
}

void notify(host::ShowAviEvent event, TShowAvi kind) {
    if (state().observer)
        state().observer(event, kind);
}

// A modal window takes every click meant for the windows under it, so the
// box, and with it its "Cancelar" button, goes over the modal one.
QWidget* coveredWindow(QWidget* form) {
    QWidget* covered = form ? form : QApplication::activeWindow();
    QWidget* modal = QApplication::activeModalWidget();
    // A form inside the modal window is covered itself; only one in another window gives way to
    // the modal one.
    if (modal && covered && covered->window() != modal)
        return modal;
    return covered;
}

}  // namespace

void ActiveShowAvi(QWidget* form, TShowAvi kind) {
    State& s = state();
    if (s.active) {
        notify(host::ShowAviEvent::StartRefused, kind);
        return;
    }
    if (QWidget* covered = coveredWindow(form)) {
        s.overlay = BusyOverlay::of(covered);
        s.overlay->start(host::showAviCaption(kind));
    }
    // Set even when there was no window to cover, so the matching stop is still accepted.
    s.active = true;
    s.kind = kind;
    notify(host::ShowAviEvent::Started, kind);
}

void DeactiveShowAvi() {
    State& s = state();
    if (!s.active) {
        notify(host::ShowAviEvent::StopIgnored, saNenhum);
        return;
    }
    if (s.overlay)
        s.overlay->stop();
    s.overlay = nullptr;
    // Cleared before the notification, so an observer that asks showAviActive gets false.
    s.active = false;
    notify(host::ShowAviEvent::Stopped, s.kind);
}

namespace host {

void setShowAviObserver(std::function<void(ShowAviEvent, TShowAvi)> observer) {
    state().observer = std::move(observer);
}

bool showAviActive() { return state().active; }

BusyOverlay* showAviOverlay() { return state().overlay.data(); }

QString showAviCaption(TShowAvi kind) { return kind == saProcessando ? QStringLiteral("Processando...") : QString(); }

}  // namespace host
