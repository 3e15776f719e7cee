#pragma once

#include <QList>

#include "platform/widgets/PlatformWidgetsExport.h"

enum TCursor { crDefault = 0, crHourGlass = -11, crVSplit = -12 };

// The application-wide cursor. It owns at most one entry on Qt's override-cursor
// stack, so however often the cursor is set, the stack stays balanced.
class PLATFORM_WIDGETS_EXPORT TScreen {
public:
    TCursor Cursor() const { return m_cursor; }
    void setCursor(TCursor cursor);

    // A modal loop shows the default cursor and gives the previous one back when it ends.
    void beginModal();
    void endModal();

private:
    void apply();

    TCursor m_cursor = crDefault;
    bool m_overrideSet = false;
    QList<TCursor> m_savedByModal;
};

PLATFORM_WIDGETS_EXPORT extern TScreen* Screen;

// Default cursor for the lifetime of a modal loop or dialog.
class PLATFORM_WIDGETS_EXPORT ModalCursorScope {
public:
    ModalCursorScope() { Screen->beginModal(); }
    ~ModalCursorScope() { Screen->endModal(); }
    ModalCursorScope(const ModalCursorScope&) = delete;
    ModalCursorScope& operator=(const ModalCursorScope&) = delete;
};
