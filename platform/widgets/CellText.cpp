/*
 * Reads a cell's text and turns an exception into an empty text plus a queued message. The caller
 * owns the flag, and further failures stay quiet until it is cleared.
 */
#include "platform/widgets/CellText.h"

#include "platform/core/TDataSet.h"
#include "platform/widgets/TApplication.h"

#include <QTimer>

#include <exception>

namespace {

void reportLater(const QString& text) {
    // Application is tested when the timer fires, not when the message is queued.
    QTimer::singleShot(0, [text] {
        if (Application)
            Application->showError(text);
    });
}

}  // namespace

QString cellText(const TDataSet* dataSet, int row, int fieldIndex, bool& reported) {
    try {
        return dataSet->displayTextAt(row, fieldIndex);
    } catch (const std::exception& e) {
        if (!reported) {
            reported = true;
            reportLater(QString::fromUtf8(e.what()));
        }
    } catch (...) {
        if (!reported) {
            reported = true;
            reportLater(QStringLiteral("Ocorreu um erro inesperado ao calcular um campo."));
        }
    }
    return QString();
}
