#include "host/PresetCriteria.h"

#include "host/NumberText.h"
#include "host/OptionList.h"
#include "host/TDateEditPlus.h"
#include "platform/core/wire/SelectionString.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QJsonObject>
#include <QLabel>
#include <QRadioButton>

namespace {

const QString kDaysFromToday = QStringLiteral("diasAPartirDeHoje");
constexpr int kKeysShown = 5;

QString caption(QString text) { return text.remove(QLatin1Char('&')); }

QString groupOf(const QWidget* widget) {
    for (const QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (const auto* group = qobject_cast<const QGroupBox*>(w))
            return caption(group->title());
    return QString();
}

// The label on the edit's line, left of it ("De", "Até").
QString labelOf(const QWidget* edit) {
    for (const QLabel* label : edit->parentWidget()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect r = label->geometry();
        if (label->buddy() == edit ||
            (r.right() < edit->x() && r.bottom() >= edit->y() && r.top() <= edit->geometry().bottom()))
            return caption(label->text());
    }
    return QString();
}

QString listText(const QString& selection) {
    const std::optional<QStringList> keys = wire::parseSelection(selection, nullptr);
    if (!keys)
        return QStringLiteral("nenhum item");
    QString shown = keys->mid(0, kKeysShown).join(QStringLiteral(", "));
    if (keys->size() > kKeysShown)
        shown += QStringLiteral(", …");
    return QStringLiteral("%1 %2 (%3)").arg(numberText(keys->size()), keys->size() == 1 ? "item" : "itens", shown);
}

QString dateText(const QJsonValue& value) {
    if (value.isString())
        return value.toString().isEmpty() ? QStringLiteral("(vazia)") : value.toString();
    const QJsonValue days = value.toObject().value(kDaysFromToday);
    if (!days.isDouble())
        return QStringLiteral("(não pode ser lida)");
    const qint64 n = qint64(days.toDouble());
    if (n == 0)
        return QStringLiteral("hoje");
    return QStringLiteral("hoje %1 %2 %3").arg(n < 0 ? "-" : "+", numberText(qAbs(n)), qAbs(n) == 1 ? "dia" : "dias");
}

QString checkText(const QString& state) {
    if (state == QLatin1String("marcado"))
        return QStringLiteral("sim");
    if (state == QLatin1String("desmarcado"))
        return QStringLiteral("não");
    return QStringLiteral("indiferente");
}

}  // namespace

QStringList presetCriteria(const QWidget* area, const Preset& preset,
                           const std::function<QString(const QGroupBox*)>& listKeyOf) {
    OptionList options;
    (void)options.setLines(preset.options);
    QStringList lines;
    QList<const QWidget*> groups{area};
    for (const QGroupBox* group : area->findChildren<QGroupBox*>())
        groups << group;
    for (const QWidget* holder : std::as_const(groups)) {
        const auto* group = qobject_cast<const QGroupBox*>(holder);
        const QString title = group ? caption(group->title()) : QString();
        for (const QRadioButton* radio : holder->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!preset.controls.value(radio->objectName()).toBool())
                continue;
            QString line =
                title.isEmpty() ? caption(radio->text()) : QStringLiteral("%1: %2").arg(title, caption(radio->text()));
            const QString key = listKeyOf && group ? listKeyOf(group) : QString();
            if (!key.isEmpty() && caption(radio->text()) == QLatin1String("Lista"))
                line += QStringLiteral(" — ") + listText(options.value(key));
            lines << line;
        }
    }
    for (const TDateEditPlus* edit : area->findChildren<TDateEditPlus*>()) {
        const QJsonValue value = preset.controls.value(edit->objectName());
        if (value.isUndefined())
            continue;
        const QString label = labelOf(edit);
        lines << QStringLiteral("%1%2: %3")
                     .arg(groupOf(edit), label.isEmpty() ? QString() : QStringLiteral(", ") + label, dateText(value));
    }
    for (const QCheckBox* box : area->findChildren<QCheckBox*>()) {
        const QJsonValue value = preset.controls.value(box->objectName());
        if (value.isString())
            lines << QStringLiteral("%1, %2: %3").arg(groupOf(box), caption(box->text()), checkText(value.toString()));
    }
    return lines;
}

bool isRelativePreset(const Preset& preset) {
    for (const QJsonValue& value : preset.controls)
        if (value.toObject().contains(kDaysFromToday))
            return true;
    return false;
}
