#pragma once

#include <QRect>
#include <QSize>

#include "platform/widgets/PlatformWidgetsExport.h"

class QMdiSubWindow;
class QWidget;

// Windows open inside the area they belong to (a screen's available area, or
// an MDI area's viewport): a window that fits keeps its size and place; one
// that sticks out moves back in as little as it must; one larger than the
// area shrinks to it, not below its minimum size (its own scroll areas then
// show what is left).

// The rectangle wanted, moved and then shrunk into area, never below minimum.
PLATFORM_WIDGETS_EXPORT QRect fittedRect(const QRect& wanted, const QRect& area, const QSize& minimum = {});

// A top-level window into the available area of the screen it is on (or of
// the main window's screen), its window manager's frame included: the frame
// it has once shown, or else the main window's frame margins.
PLATFORM_WIDGETS_EXPORT void fitIntoScreen(QWidget* window);

// As fitIntoScreen, now and once more when the window manager has put its
// frame round the window (for a window shown before its frame is known).
PLATFORM_WIDGETS_EXPORT void fitIntoScreenOnceFramed(QWidget* window);

// An MDI child window into its area's viewport, as the area shows it now.
PLATFORM_WIDGETS_EXPORT void fitIntoMdiArea(QMdiSubWindow* window);
