#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <optional>

#include "host/HostExport.h"

class QSplitter;
class TDBGrid;
class TForm;

// What the user sets up on a screen stays set up: the width of each column
// of its grids, the panes of its splitters and the place of its window (an MDI
// child's place and size; a window's place). Each change goes to the
// LayoutStore under the form's objectName as it happens, and the next time
// the form is built it comes back. Grids and splitters are kept by their
// objectName.
//
// keep() is called once the form has its designed layout (the base screens'
// FormCreate); what it finds then is the form's default, which
// restoreDefaults() gives back.
class HOST_EXPORT FormLayout : public QObject {
    Q_OBJECT
public:
    static void keep(TForm* form);
    // Every form being kept back to its default, and the store emptied: as at a first start.
    static void restoreDefaults();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FormLayout(TForm* form);

    QString key(const QObject* part, const char* what) const;
    void keepGrid(TDBGrid* grid);
    void keepSplitter(QSplitter* splitter);
    // A window goes to the place kept for it.
    void keepPlace();
    void applyDefaults();
    void savePlace();
    // An MDI child's place in the area's coordinates, whatever it is scrolled to.
    QRect placeInArea() const;

    TForm* m_form;
    std::optional<QRect> m_defaultBounds;  // MDI children only
    std::optional<QPoint> m_defaultPlace;  // a window placed by its design
    QList<QPair<QPointer<TDBGrid>, QList<int>>> m_defaultWidths;
    QList<QPair<QPointer<QSplitter>, QList<int>>> m_defaultPanes;
    bool m_applying = false;
    bool m_shown = false;
};
