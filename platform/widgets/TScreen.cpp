/*
 * Turns cursor values into Qt shapes and keeps the override cursor in step with them. setCursor
 * stores the value and apply pushes, swaps or pops the one entry; beginModal and endModal must
 * pair up, as saved cursors come back last in, first out.
 */
#include "platform/widgets/TScreen.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

TScreen theScreen;

Qt::CursorShape shapeOf(TCursor cursor) {
    switch (cursor) {
        case crHourGlass: return Qt::WaitCursor;
        case crVSplit: return Qt::SplitVCursor;
        case crDefault: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

TScreen* Screen = &theScreen;

void TScreen::setCursor(TCursor cursor) {
    m_cursor = cursor;
    apply();
}

void TScreen::beginModal() {
    m_savedByModal.append(m_cursor);
    setCursor(crDefault);
}

void TScreen::endModal() {
    if (!m_savedByModal.isEmpty())
        setCursor(m_savedByModal.takeLast());
}

void TScreen::apply() {
    if (!qGuiApp)
        return;
    if (m_cursor == crDefault) {
        if (m_overrideSet)
            QGuiApplication::restoreOverrideCursor();
        m_overrideSet = false;
    } else if (m_overrideSet) {
        // Swapped in place: a second push would outlive the single restore above.
        QGuiApplication::changeOverrideCursor(QCursor(shapeOf(m_cursor)));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shapeOf(m_cursor)));
        m_overrideSet = true;
    }
}
