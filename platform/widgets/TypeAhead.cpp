/*
 * Joins letters into one text for as long as the clock shows no long pause between them.
 */
#include "platform/widgets/TypeAhead.h"

#include <QApplication>

#include <chrono>

namespace {

qint64 steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TypeAhead::Clock& currentClock() {
    static TypeAhead::Clock current = steadyMilliseconds;
    return current;
}

}  // namespace

void TypeAhead::setClock(Clock replacement) {
    currentClock() = replacement ? std::move(replacement) : steadyMilliseconds;
}

QString TypeAhead::current() const {
    // Strictly longer: at an interval of 400 ms, a letter after 400 ms still joins the text and
    // one after 401 starts afresh.
    return currentClock()() - m_lastAt > QApplication::keyboardInputInterval() ? QString() : m_text;
}

QString TypeAhead::add(QChar letter) {
    m_text = current() + letter;
    m_lastAt = currentClock()();
    return m_text;
}
