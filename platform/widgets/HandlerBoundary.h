#pragma once

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

#include "platform/widgets/PlatformWidgetsExport.h"

// Runs an event handler so that no exception reaches Qt: EAbort ends it silently,
// any other exception is reported through the application's error display.
PLATFORM_WIDGETS_EXPORT void runHandler(const std::function<void()>& handler);

// Connects a signal to a handler that runs through runHandler. The handler takes
// the signal's arguments or none at all.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectHandler(const Sender* sender, Signal signal, const QObject* context, Handler handler) {
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        runHandler([&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(args...);
            else
                handler();
        });
    });
}

template <class Sender, class Signal, class Handler>
QMetaObject::Connection connectHandler(const Sender* sender, Signal signal, Handler handler) {
    return connectHandler(sender, signal, sender, std::move(handler));
}
