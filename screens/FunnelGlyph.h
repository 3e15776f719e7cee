#pragma once
// The filter command's glyph: a funnel, drawn in the 16-colour palette of the
// toolbar's other glyphs, with a normal and a greyed image of 18 x 18 pixels.

#include <QPixmap>

QPixmap funnelGlyphNormal();
QPixmap funnelGlyphDisabled();
// Both images side by side, normal first: a glyph strip of two images.
QPixmap funnelGlyphStrip();
