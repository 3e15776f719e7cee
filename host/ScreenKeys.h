#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "host/HostExport.h"

class QObject;
class QWidget;

// One line of a screen's help: the keys, as the user types them, and what they do.
struct KeyHelpLine {
    QString keys;
    QString description;
};

// The keys a screen answers in its own key handlers, each with the text its
// help gives it. The handlers run the keys from this table and the help lists
// the same table, so the two cannot drift apart. Shortcuts of actions are not
// entered here: the help reads them from the actions (shortcutsOf).
class HOST_EXPORT ScreenKeys {
public:
    using Command = std::function<void(QObject* sender)>;
    using Condition = std::function<bool()>;

    // The key runs the command while `available` holds (always, when empty).
    void add(QKeyCombination key, const QString& description, Command command, Condition available = {});
    // Keys that a widget answers by itself or that are a class of their own
    // ("Letras"), listed as written.
    void describe(const QString& keys, const QString& description);

    // Runs the available command of the key; false when there is none.
    bool run(QObject* sender, QKeyCombination key) const;
    // The available keys and the described ones, in the order they were entered.
    QList<KeyHelpLine> helpLines() const;

private:
    struct Entry {
        std::optional<QKeyCombination> key;  // none for a described key
        QString keys;
        QString description;
        Command command;
        Condition available;
    };
    QList<Entry> m_entries;
};

// The enabled actions of the widget and of its children that have a shortcut.
HOST_EXPORT QList<KeyHelpLine> shortcutsOf(const QWidget* widget);
