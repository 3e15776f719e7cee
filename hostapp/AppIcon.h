#pragma once
// The host application's icon, shown on its windows and on the module screens.

#include <QIcon>

QIcon appIcon();
