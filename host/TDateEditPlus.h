#pragma once

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QStringList>

#include <functional>
#include <optional>

#include "host/HostExport.h"
#include "platform/core/TDateTime.h"

// A date edit whose text may be empty. It shows a date as DD/MM/YYYY and
// reads what an operator types (readDate): D/M/YYYY, D/M/YY, D/M or D, or the
// same digits without bars, DDMMYYYY, DDMMYY, DDMM or DD. A missing year is
// the current year, a missing month the current month; a two-digit year YY is
// the year ending in YY from 50 years before the current year to 49 after it
// (in 2026: 1976 to 2075). Leaving the edit, Enter after typing, and
// CheckValidDate turn such a text into DD/MM/YYYY. Alt+Down opens a calendar
// under the edit: Enter or a click takes its date, Esc closes it.
//
// OnDateChange(this) runs whenever the edit's date changes: through SetDate,
// when a typed text is completed, or while typing, each time the text becomes
// a different full date (D/M/YYYY) or becomes empty. A text that is not (yet)
// a full date changes nothing, so the handler sees either an empty text or a
// date. OnExit(this) runs when the focus leaves the edit. Both run through the
// handler boundary.
//
// While the text has been typed and not yet completed, Enter belongs to the
// edit (it completes the text, or reports it as CheckValidDate does); then
// Enter is the window's again (a filter screen's confirm).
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

    // An empty text passes; a date typed short becomes DD/MM/YYYY. A text that
    // is not a valid date is reported with MensErro (naming the text and the
    // expected form) after the focus has been put back on the edit, and the
    // action in progress ends (EAbort).
    void CheckValidDate();

    // A full date, DD/MM/YYYY or D/M/YYYY (blanks around are ignored).
    static std::optional<QDate> parseDate(const QString& text);
    // Any form the edit reads (see above), with today giving what is left out.
    static std::optional<QDate> readDate(const QString& text, QDate today);

    // The form the error messages name, kept on one line when they wrap.
    static QString formatHint();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onTextChanged();
    void updateColor();
    // Turns a typed date into DD/MM/YYYY; false, the text untouched, when it is
    // no date. An empty text is complete as it is.
    bool completeDate();
    void openCalendar();
    std::optional<QDate> typedDate() const;

    // What the text last meant: empty (nullopt) or a date.
    std::optional<QDate> m_shownDate;
    double m_timeOfDay = 0.0;
    bool m_inExit = false;
    QColor m_validColor;
};
