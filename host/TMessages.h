#pragma once

#include <QObject>
#include <QStringList>

#include "host/HostExport.h"

// A screen's keyed message table: one message a line, "key|text". The text is
// everything after the first bar, leading blanks included.
class HOST_EXPORT TMessages : public QObject {
    Q_OBJECT
public:
    explicit TMessages(QObject* parent = nullptr);

    QStringList Messages;

    // The text of the key (exact, case-sensitive match on the whole key).
    // Throws std::invalid_argument naming the key when the table lacks it:
    // a missing key is a programming error that must not show an empty box.
    QString Msg(const QString& key) const;
    bool HasKey(const QString& key) const;
};
