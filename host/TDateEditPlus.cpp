/*
 * Lets an operator type a date in short forms, completes it to the full form and reports changes
 * of the date rather than of the text. Each text change goes through onTextChanged, which
 * recolours the text and compares its full date with m_shownDate, so completing a text raises the
 * change handler simply by setting it. The modified flag marks typing not yet completed and
 * decides whether Enter is handled here or left to the window.
 */
#include "host/TDateEditPlus.h"

#include "host/EmptyString.h"
#include "host/MensErro.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

const QString kShownForm = QStringLiteral("dd/MM/yyyy");

// The Enter of the numeric keypad carries KeypadModifier, so that one is masked out; Enter with
// Shift or Ctrl does not count.
bool isEnter(const QKeyEvent* key) {
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isCalendarKey(const QKeyEvent* key) { return key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier; }

// The year ending in the two digits, from 50 years before this year to 49 after.
int fullYear(int twoDigits, int thisYear) {
    // In 2026, 75 gives 2075 and is kept, while 76 gives 2076 and falls back to 1976. The second
    // branch matters late in a century: in 2060, 05 gives 2005, which is below 2010, so it becomes
    // 2105.
    int year = thisYear / 100 * 100 + twoDigits;
    if (year > thisYear + 49)
        year -= 100;
    else if (year < thisYear - 50)
        year += 100;
    return year;
}

// The calendar under the edit. Esc closes it.
class DatePopup : public QCalendarWidget {
public:
    explicit DatePopup(QWidget* parent) : QCalendarWidget(parent) {
        setWindowFlags(Qt::Popup);
        // Each opening creates a new popup, and closing it is what deletes it.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("calData"));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QCalendarWidget::keyPressEvent(event);
    }
};

}  // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(10);
    setPlaceholderText(QStringLiteral("DD/MM/AAAA"));
    connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

TDateEditPlus::TDateEditPlus(const QString& name, QWidget* parent) : TDateEditPlus(parent) { setObjectName(name); }

QString TDateEditPlus::formatHint() {
    // Word joiners: a wrapping message may not break the form at its bars.
    return QStringLiteral("DD/\u2060MM/\u2060AAAA");
}

std::optional<QDate> TDateEditPlus::parseDate(const QString& text) {
    // The year needs four digits here, so 5/3/20 on the way to 5/3/2024 is not reported as a date.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> TDateEditPlus::readDate(const QString& text, QDate today) {
    static const QRegularExpression withBars(QStringLiteral("^(\\d{1,2})(?:/(\\d{1,2})(?:/(\\d{4}|\\d{2}))?)?$"));
    // The month group comes before the year and is greedy: 0503 is day 5, month 3, and 050324 adds
    // the year 24. Five digits match neither pattern.
    static const QRegularExpression digitsOnly(QStringLiteral("^(\\d{2})(\\d{2})?(\\d{4}|\\d{2})?$"));
    const QString trimmed = text.trimmed();
    QRegularExpressionMatch m = withBars.match(trimmed);
    if (!m.hasMatch())
        m = digitsOnly.match(trimmed);
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt();
    const int month = m.hasCaptured(2) ? m.captured(2).toInt() : today.month();
    int year = today.year();
    if (m.hasCaptured(3))
        year = m.capturedLength(3) == 2 ? fullYear(m.captured(3).toInt(), today.year()) : m.captured(3).toInt();
    // The filled-in parts must still form a real day: a lone 31 typed in April is refused, not
    // carried into May.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDate> TDateEditPlus::typedDate() const { return readDate(text(), DateOf(Date())); }

void TDateEditPlus::setValidDateColor(const QColor& color) {
    m_validColor = color;
    updateColor();
}

TDateTime TDateEditPlus::GetDate() const {
    if (EmptyString(text()))
        return TDateTime();
    const auto date = typedDate();
    if (!date)
        throw std::invalid_argument(
            QStringLiteral("\"%1\" não é uma data válida (use %2).").arg(text(), formatHint()).toStdString());
    TDateTime value = FromQDate(*date);
    if (SaveTime)
        value.Value += value.Value < 0 ? -m_timeOfDay : m_timeOfDay;
    return value;
}

void TDateEditPlus::SetDate(TDateTime value) {
    const double whole = std::trunc(value.Value);
    // Stored before setText, because that can run OnDateChange and its handler may call GetDate.
    // The fraction is kept unsigned: -2.25 gives day -2 and 0.25, which GetDate subtracts again
    // for a negative day.
    m_timeOfDay = std::fabs(value.Value - whole);
    setText(DateOf(value).toString(kShownForm));
}

QString TDateEditPlus::NomeDia() const {
    if (EmptyString(text()))
        return QString();
    const auto date = typedDate();
    if (!date)
        return QString();
    // The remainder turns Sunday's 7 into 0, the first name in the list; Wednesday stays 3.
    const int index = date->dayOfWeek() % 7;  // Qt: Monday 1 .. Sunday 7
    return index < NomeSemana.size() ? NomeSemana[index] : QString();
}

bool TDateEditPlus::completeDate() {
    if (!EmptyString(text())) {
        const auto date = typedDate();
        if (!date)
            return false;
        // An unchanged text is not set again, since setText would move the cursor and drop the
        // undo history.
        if (const QString shown = date->toString(kShownForm); text() != shown)
            setText(shown);
    }
    // Needed although setText clears the flag too: an empty or already full text never gets there,
    // and Enter would stay with the edit.
    setModified(false);
    return true;
}

void TDateEditPlus::CheckValidDate() {
    if (completeDate())
        return;
    setFocus(Qt::OtherFocusReason);
    selectAll();
    MensErro(QStringLiteral("\"%1\" não é uma data válida. Informe a data no formato %2.").arg(text(), formatHint()),
             true);
}

void TDateEditPlus::onTextChanged() {
    updateColor();
    std::optional<QDate> meaning;
    if (!EmptyString(text())) {
        meaning = parseDate(text());
        if (!meaning)
            return;  // not a full date (yet): the date has not changed
    }
    // Completing 5/3/2024 to 05/03/2024 changes the text but not the date, so no handler runs.
    if (meaning == m_shownDate)
        return;
    // Recorded before the handler runs, so that a handler setting the text again is compared with
    // the new date.
    m_shownDate = meaning;
    if (OnDateChange)
        runHandler([this] { OnDateChange(this); });
}

void TDateEditPlus::updateColor() {
    QPalette p = palette();
    const bool empty = EmptyString(text());
    const bool valid = !empty && typedDate().has_value();
    // Taken from the application's palette, because the edit's own may still hold the red or valid
    // colour of an earlier text. A short form such as 5/3 already counts as valid here.
    QColor color = QPalette().color(QPalette::Text);
    if (valid && m_validColor.isValid())
        color = m_validColor;
    else if (!empty && !valid)
        color = Qt::red;
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TDateEditPlus::openCalendar() {
    auto* popup = new DatePopup(this);
    popup->setSelectedDate(typedDate().value_or(DateOf(Date())));
    const auto take = [this, popup](QDate date) {
        setText(date.toString(kShownForm));
        setModified(false);
        popup->close();
    };
    connect(popup, &QCalendarWidget::activated, this, take);
    connect(popup, &QCalendarWidget::clicked, this, take);
    // A popup is a window of its own, so its position is given in screen coordinates.
    popup->move(mapToGlobal(rect().bottomLeft()));
    popup->show();
    popup->setFocus(Qt::PopupFocusReason);
}

bool TDateEditPlus::event(QEvent* event) {
    // Keys the edit keeps for itself are not the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a normal press instead of a shortcut.
        // The conditions must match those in keyPressEvent, which then acts on it.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((isEnter(key) && isModified()) || isCalendarKey(key)) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TDateEditPlus::keyPressEvent(QKeyEvent* event) {
    if (isEnter(event) && isModified()) {
        runHandler([this] { CheckValidDate(); });
        return;
    }
    if (isCalendarKey(event)) {
        openCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TDateEditPlus::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;  // the calendar (or a menu) opened over the edit
    // The result is ignored: leaving with an invalid text keeps it in red without a message, as
    // only CheckValidDate reports it.
    completeDate();
    // Only a move to another control is an exit; a message box taking the
    // focus is not, or a report would trigger itself again.
    if (!OnExit || event->reason() == Qt::ActiveWindowFocusReason || m_inExit)
        return;
    m_inExit = true;
    runHandler([this] { OnExit(this); });
    m_inExit = false;
}
