#include "host/TDateEditPlus.h"

#include "host/EmptyString.h"
#include "host/MensErro.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QFocusEvent>
#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

TDateEditPlus::TDateEditPlus(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(10);
    setPlaceholderText(QStringLiteral("DD/MM/AAAA"));
    connect(this, &QLineEdit::textChanged, this, [this] { onTextChanged(); });
}

TDateEditPlus::TDateEditPlus(const QString& name, QWidget* parent) : TDateEditPlus(parent) { setObjectName(name); }

std::optional<QDate> TDateEditPlus::parseDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void TDateEditPlus::setValidDateColor(const QColor& color) {
    m_validColor = color;
    updateColor();
}

TDateTime TDateEditPlus::GetDate() const {
    if (EmptyString(text()))
        return TDateTime();
    const auto date = parseDate(text());
    if (!date)
        throw std::invalid_argument(
            QStringLiteral("\"%1\" não é uma data válida (use DD/MM/AAAA).").arg(text()).toStdString());
    TDateTime value = FromQDate(*date);
    if (SaveTime)
        value.Value += value.Value < 0 ? -m_timeOfDay : m_timeOfDay;
    return value;
}

void TDateEditPlus::SetDate(TDateTime value) {
    const double whole = std::trunc(value.Value);
    m_timeOfDay = std::fabs(value.Value - whole);
    setText(DateOf(value).toString(QStringLiteral("dd/MM/yyyy")));
}

QString TDateEditPlus::NomeDia() const {
    if (EmptyString(text()))
        return QString();
    const auto date = parseDate(text());
    if (!date)
        return QString();
    const int index = date->dayOfWeek() % 7;  // Qt: Monday 1 .. Sunday 7
    return index < NomeSemana.size() ? NomeSemana[index] : QString();
}

void TDateEditPlus::CheckValidDate() {
    if (EmptyString(text()) || parseDate(text()))
        return;
    setFocus(Qt::OtherFocusReason);
    selectAll();
    MensErro(QStringLiteral("\"%1\" não é uma data válida. Informe a data no formato DD/MM/AAAA.").arg(text()), true);
}

void TDateEditPlus::onTextChanged() {
    updateColor();
    std::optional<QDate> meaning;
    if (!EmptyString(text())) {
        meaning = parseDate(text());
        if (!meaning)
            return;  // not a date (yet): the date has not changed
    }
    if (meaning == m_shownDate)
        return;
    m_shownDate = meaning;
    if (OnDateChange)
        runHandler([this] { OnDateChange(this); });
}

void TDateEditPlus::updateColor() {
    QPalette p = palette();
    const bool empty = EmptyString(text());
    const bool valid = !empty && parseDate(text()).has_value();
    QColor color = QPalette().color(QPalette::Text);
    if (valid && m_validColor.isValid())
        color = m_validColor;
    else if (!empty && !valid)
        color = Qt::red;
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

void TDateEditPlus::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a move to another control is an exit; a message box or popup
    // taking the focus is not, or a report would trigger itself again.
    const bool leftControl = event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
    if (!OnExit || !leftControl || m_inExit)
        return;
    m_inExit = true;
    runHandler([this] { OnExit(this); });
    m_inExit = false;
}
