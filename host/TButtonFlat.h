#pragma once

#include <QPixmap>
#include <QToolButton>

#include <functional>

#include "host/HostExport.h"

// A flat toolbar button. Its click runs OnClick(this) through the handler
// boundary. The glyph is a strip of NumGlyphs images side by side: the first
// is the normal image, the second (when present) the disabled one.
class HOST_EXPORT TButtonFlat : public QToolButton {
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);
    TButtonFlat(const QString& name, QWidget* parent);

    std::function<void(QObject*)> OnClick;

    // Throws std::invalid_argument when NumGlyphs is not 1 or 2 or the strip
    // is empty.
    void SetGlyph(const QPixmap& strip, int NumGlyphs = 2);
    QPixmap NormalGlyph() const { return m_normal; }
    QPixmap DisabledGlyph() const { return m_disabled; }

    void setHint(const QString& hint) { setToolTip(hint); }
    QString Hint() const { return toolTip(); }

private:
    void runOnClick();

    QPixmap m_normal;
    QPixmap m_disabled;
};
