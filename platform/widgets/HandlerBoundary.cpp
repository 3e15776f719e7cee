#include "platform/widgets/HandlerBoundary.h"

#include "platform/widgets/EAbort.h"
#include "platform/widgets/ERemoteError.h"
#include "platform/widgets/TApplication.h"

#include <QCoreApplication>

#include <exception>

namespace {

// Without an Application object the text goes to Qt's log.
void report(const QString& text) {
    if (Application)
        Application->showError(text);
    else
        qCritical("%s", qUtf8Printable(text));
}

void report(const std::exception& e) {
    if (Application)
        Application->ShowException(e);
    else
        qCritical("%s", e.what());
}

}  // namespace

void runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const EAbort&) {
        // Already reported by whoever aborted.
    } catch (const ECallAbandoned& e) {
        // The user's own cancel: said, not reported as a failure.
        if (Application)
            Application->showInformation(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        report(QCoreApplication::translate("runHandler", "Ocorreu um erro inesperado."));
    }
}
