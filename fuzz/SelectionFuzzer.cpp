// The selection string both ways: any keys survive formatSelection and
// parseSelection unchanged, and any text parseSelection accepts formats back
// into a text that parses to the same keys.
#include "fuzz/FuzzCheck.h"
#include "platform/core/wire/SelectionString.h"

#include <QString>
#include <QStringList>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // The input as keys, separated by U+001F: format, then parse.
    const QStringList keys = size == 0 ? QStringList() : input.split(QChar(0x1f));
    const QString formatted = wire::formatSelection(keys);
    QString error;
    const std::optional<QStringList> parsed = wire::parseSelection(formatted, &error);
    if (keys.isEmpty())
        fuzzCheck(formatted == wire::kNoSelection && !parsed && error.isEmpty(), "no keys must format as \"T\"");
    else
        fuzzCheck(parsed && *parsed == keys, "keys must come back from their selection string unchanged");

    // The input as a selection string: parse, then format and parse again.
    const std::optional<QStringList> read = wire::parseSelection(input, &error);
    if (read) {
        const std::optional<QStringList> again = wire::parseSelection(wire::formatSelection(*read), &error);
        fuzzCheck(again && *again == *read, "a parsed selection must format into the same keys");
    }
    return 0;
}
