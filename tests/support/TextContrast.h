#pragma once

#include <QColor>
#include <QImage>

// How readable the text drawn in an image is: its strongest pixel against the
// background (the image's most common colour), as WCAG's contrast ratio.
struct TextContrast {
    QColor background;
    double ratio = 1.0;
};

TextContrast textContrast(const QImage& image);
