/*
 * Starts the host's animation on construction and stops it on destruction.
 */
#include "screens/BusyAnimation.h"

#include "host/ShowAvi.h"
#include "platform/widgets/TApplication.h"

#include <QMainWindow>

BusyAnimation::BusyAnimation() { ActiveShowAvi(Application->MainForm(), saProcessando); }

BusyAnimation::~BusyAnimation() { DeactiveShowAvi(); }
