#pragma once

#include <QString>

#include <functional>

#include "host/HostExport.h"

class QWidget;
class BusyOverlay;

enum TShowAvi { saNenhum = 0, saProcessando = 1 };

// The busy animation in the middle of a window while a call runs, with the
// "Cancelar" button that abandons the call (BusyOverlay). It is never nested:
// a start while it is shown is refused (ignored, and reported to the observer
// as StartRefused) and the animation keeps running until the one stop; a stop
// while nothing is shown does nothing (StopIgnored). A null form shows it over
// the active window, or nowhere when there is none; start and stop still
// count. While a modal window is up over the form, it goes over the modal
// window instead: that one alone takes the user's clicks.
HOST_EXPORT void ActiveShowAvi(QWidget* form, TShowAvi kind);
HOST_EXPORT void DeactiveShowAvi();

namespace host {

enum class ShowAviEvent { Started, Stopped, StartRefused, StopIgnored };

// Test hook: called after each start or stop request with what it did.
HOST_EXPORT void setShowAviObserver(std::function<void(ShowAviEvent, TShowAvi)> observer);
HOST_EXPORT bool showAviActive();
// The box now shown, or nullptr.
HOST_EXPORT BusyOverlay* showAviOverlay();
HOST_EXPORT QString showAviCaption(TShowAvi kind);

}  // namespace host
