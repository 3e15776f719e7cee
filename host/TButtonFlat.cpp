/*
 * Connects a tool button's click to a replaceable handler and cuts its icon from a strip of one or
 * two images. The handler is looked up at each click, so it may be assigned or changed after
 * construction.
 */
#include "host/TButtonFlat.h"

#include "platform/widgets/HandlerBoundary.h"

#include <QIcon>

#include <stdexcept>

TButtonFlat::TButtonFlat(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, [this] { runOnClick(); });
}

TButtonFlat::TButtonFlat(const QString& name, QWidget* parent) : TButtonFlat(parent) { setObjectName(name); }

void TButtonFlat::runOnClick() {
    if (OnClick)
        runHandler([this] { OnClick(this); });
}

void TButtonFlat::SetGlyph(const QPixmap& strip, int NumGlyphs) {
    if (NumGlyphs != 1 && NumGlyphs != 2)
        throw std::invalid_argument("TButtonFlat: NumGlyphs deve ser 1 ou 2.");
    if (strip.isNull())
        throw std::invalid_argument("TButtonFlat: a imagem do botão está vazia.");
    // A strip 32 wide with two images gives 16 each: normal from x 0, disabled from x 16.
    const int w = strip.width() / NumGlyphs;
    m_normal = strip.copy(0, 0, w, strip.height());
    m_disabled = NumGlyphs == 2 ? strip.copy(w, 0, w, strip.height()) : QPixmap();
    QIcon icon;
    icon.addPixmap(m_normal, QIcon::Normal);
    if (!m_disabled.isNull())
        icon.addPixmap(m_disabled, QIcon::Disabled);
    setIcon(icon);
    // Icon sizes are in device-independent pixels: a 32-pixel glyph at ratio 2 is shown at 16.
    setIconSize(m_normal.size() / m_normal.devicePixelRatio());
}
