#pragma once

#include <QObject>
#include <QString>

#include "platform/widgets/PlatformWidgetsExport.h"

class QWidget;

// Gives every control of the application an accessible name from what the
// user sees, so that a screen reader can say what each one is without each
// screen naming its controls by hand:
//   - a button without a caption (an icon button): its hint (tooltip);
//   - an edit, spin box or combo box: its label (the label whose buddy it is,
//     else the label just before it on its row or right above it), else its
//     placeholder text, else its hint;
//   - a grid or list: the title of the group box or tab page it sits in, else
//     its dialog's title, else its column titles;
//   - a splitter and its handles: "Divisor"; a form inside another window (an MDI
//     child): its caption.
// Inside a titled group box the group's title follows in brackets
// ("Pesquisar (Filial)", "De (Período)"). A name set by code always wins; a
// derived name follows its sources when a widget is shown or its hint
// changes. The application object installs one for the whole program.
class PLATFORM_WIDGETS_EXPORT AccessibleNames : public QObject {
    Q_OBJECT
public:
    explicit AccessibleNames(QObject* parent = nullptr);

    // The name the rules above give the widget; empty when none applies.
    static QString derivedName(const QWidget* widget);
    // Sets the derived name unless code has named the widget.
    static void apply(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
