#pragma once

#include <QString>

#include <functional>

#include "platform/widgets/PlatformWidgetsExport.h"

// The letters typed in quick succession, gathered into one text. A pause
// longer than the application's keyboard input interval
// (QApplication::keyboardInputInterval) starts a new text.
class PLATFORM_WIDGETS_EXPORT TypeAhead {
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;

    // The text typed so far, this letter included.
    QString add(QChar letter);
    // The text typed so far, or empty once the pause has run out.
    QString current() const;
    void clear() { m_text.clear(); }

    // Replaces the clock, so that tests step time instead of waiting; empty = the steady clock.
    static void setClock(Clock clock);

private:
    QString m_text;
    qint64 m_lastAt = 0;
};
