#pragma once
// GetAtividades for a branch and period, every filter "T" (all), made as the
// management screen's connection makes it.

#include "bench/BenchSupport.h"
#include "platform/widgets/RemoteDispatch.h"
#include "platform/widgets/RemoteObject.h"

#include <QString>
#include <QVariant>

namespace bench {

inline QVariant callGetAtividades(RemoteObject& server, const QString& branch, const Period& period) {
    TDateTime first = period.first, last = period.last;
    QString any = QStringLiteral("T"), processes = any, concluded = any, validated = any, concluders = any,
            validators = any, responsibles = any;
    return server.invoke(QStringLiteral("GetAtividades"),
                         {DispatchArg(QVariant(branch)), DispatchArg(&first), DispatchArg(&last),
                          DispatchArg(&processes), DispatchArg(&concluded), DispatchArg(&validated),
                          DispatchArg(&concluders), DispatchArg(&validators), DispatchArg(&responsibles)});
}

}  // namespace bench
