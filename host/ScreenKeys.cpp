#include "host/ScreenKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QWidget>

namespace {

QString keysText(const QList<QKeySequence>& sequences) {
    QStringList texts;
    for (const QKeySequence& sequence : sequences)
        // The key as its cap reads on the keyboards the screens are used with.
        texts << sequence.toString(QKeySequence::PortableText).replace(QLatin1String("Return"), QLatin1String("Enter"));
    return texts.join(QStringLiteral(", "));
}

// "&Filtrar..." as the help writes it: "Filtrar".
QString actionText(const QAction* action) {
    QString text = action->text();
    // Drops the mnemonic mark but keeps an escaped one: in "A && B" only the second "&" goes,
    // giving "A & B".
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    return text;
}

}  // namespace

void ScreenKeys::add(QKeyCombination key, const QString& description, Command command, Condition available) {
    m_entries.append({key, keysText({QKeySequence(key)}), description, std::move(command), std::move(available)});
}

void ScreenKeys::describe(const QString& keys, const QString& description) {
    m_entries.append({std::nullopt, keys, description, {}, {}});
}

bool ScreenKeys::run(QObject* sender, QKeyCombination key) const {
    for (const Entry& entry : m_entries) {
        // The first entry whose condition holds wins, so one key can be entered several times for
        // different states of the screen. A described entry has no key and never matches, which
        // keeps its empty command from being called.
        if (entry.key == key && (!entry.available || entry.available())) {
            entry.command(sender);
            return true;
        }
    }
    return false;
}

QList<KeyHelpLine> ScreenKeys::helpLines() const {
    QList<KeyHelpLine> lines;
    for (const Entry& entry : m_entries) {
        if (!entry.key || !entry.available || entry.available())
            lines.append({entry.keys, entry.description});
    }
    return lines;
}

QList<KeyHelpLine> shortcutsOf(const QWidget* widget) {
    QList<QAction*> actions = widget->actions();
    actions += widget->findChildren<QAction*>();
    // Each grid has its own copy action under the same key: the help lists the key once.
    QSet<QString> listed;
    QList<KeyHelpLine> lines;
    for (QAction* action : std::as_const(actions)) {
        // Disabled actions are passed over before their key is noted, so an enabled action with
        // the same key is still listed.
        if (action->shortcuts().isEmpty() || !action->isEnabled())
            continue;
        const KeyHelpLine line{keysText(action->shortcuts()), actionText(action)};
        if (listed.contains(line.keys))
            continue;
        listed.insert(line.keys);
        lines.append(line);
    }
    return lines;
}
