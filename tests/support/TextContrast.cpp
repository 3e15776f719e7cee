/*
 * Counts the image's colours, takes the most frequent as background and reports the highest
 * contrast any other colour reaches against it. An empty image keeps the default ratio of 1.
 */
#include "tests/support/TextContrast.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// WCAG's relative luminance.
double luminance(QColor c) {
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so argument order does not matter: black and white give 1.05
    // / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TextContrast textContrast(const QImage& image) {
    QHash<QRgb, int> counts;
    // Alpha is forced to opaque, so pixels that differ only in alpha count as one colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    TextContrast result;
    if (counts.isEmpty())
        return result;
    result.background = QColor(std::max_element(counts.keyValueBegin(), counts.keyValueEnd(), [](auto a, auto b) {
                                   return a.second < b.second;
                               })->first);
    for (auto it = counts.keyBegin(); it != counts.keyEnd(); ++it)
        result.ratio = std::max(result.ratio, contrast(QColor(*it), result.background));
    return result;
}
