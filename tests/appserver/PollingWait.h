#pragma once

#include <QDeadlineTimer>
#include <QThread>

// Polls until check() holds or the deadline passes; gives check()'s last answer.
// For tests that wait on another process (no event loop to spin).
template <class Check>
bool eventually(Check check, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (check())
            return true;
        QThread::msleep(20);
    }
    return check();
}
