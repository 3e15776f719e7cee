#pragma once

#include "platform/widgets/PlatformWidgetsExport.h"

class QWidget;

// A window whose controls sit at fixed places (no layout) keeps them all
// reachable when it is made smaller than its designed size, on a small or
// scaled screen: from then on they sit in a scroll area that fills the window,
// at their places and in their tab order. At its designed size nothing changes.
PLATFORM_WIDGETS_EXPORT void scrollWhenSmallerThanDesigned(QWidget* window);
