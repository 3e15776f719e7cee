#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Collects what the application would show in its error box, for as long as
// it lives. Captures nest: a text reaches the innermost one first (its
// onError runs then, e.g. to note the cursor or show a real box) and is passed
// on outwards, so an outer capture still sees every text.
class ErrorCapture {
public:
    explicit ErrorCapture(std::function<void(const QString&)> onError = {});
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QStringList texts;
    // What the application said as information meanwhile (a call the user cancelled).
    QStringList informations;

private:
    void receive(const QString& text);
    void install();

    std::function<void(const QString&)> m_onError;
    ErrorCapture* m_outer;
};
