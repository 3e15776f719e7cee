#pragma once

#include <QColor>
#include <QLineEdit>
#include <QStringList>

#include <functional>
#include <optional>

#include "host/HostExport.h"
#include "platform/core/TDateTime.h"

// A date edit whose text may be empty. The text is a date as DD/MM/YYYY
// (D/M/YYYY is read too).
//
// OnDateChange(this) runs whenever the edit's date changes: through SetDate,
// or while typing, each time the text becomes a different valid date or
// becomes empty. A text that is not (yet) a date changes nothing, so the
// handler sees either an empty text or a date. OnExit(this) runs when the
// focus leaves the edit. Both run through the handler boundary.
//
// ValidDateColor is the text colour while the text is a valid date; an invalid
// text is shown in red. With SaveTime false the edit holds dates only and
// GetDate gives time zero; with true SetDate keeps the time of day and
// GetDate gives it back while the date text is unchanged.
class HOST_EXPORT TDateEditPlus : public QLineEdit {
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent = nullptr);
    TDateEditPlus(const QString& name, QWidget* parent);

    std::function<void(QObject*)> OnDateChange;
    std::function<void(QObject*)> OnExit;
    // Seven week-day names, Sunday first.
    QStringList NomeSemana;
    bool SaveTime = false;

    QColor ValidDateColor() const { return m_validColor; }
    void setValidDateColor(const QColor& color);

    // The date of the text; TDateTime() (0) when the text is empty. Throws
    // std::invalid_argument naming the text when it is not a valid date.
    TDateTime GetDate() const;
    void SetDate(TDateTime value);

    // The week-day name of the date from NomeSemana, or "" when the text is
    // empty, invalid, or NomeSemana lacks the entry.
    QString NomeDia() const;

    // An empty text passes. A text that is not a valid date is reported with
    // MensErro (naming the text and the expected form) after the focus has been
    // put back on the edit, and the action in progress ends (EAbort).
    void CheckValidDate();

    // Parses DD/MM/YYYY or D/M/YYYY (blanks around are ignored).
    static std::optional<QDate> parseDate(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextChanged();
    void updateColor();

    // What the text last meant: empty (nullopt) or a date.
    std::optional<QDate> m_shownDate;
    double m_timeOfDay = 0.0;
    bool m_inExit = false;
    QColor m_validColor;
};
