#pragma once
// The form of the MDI area's active child while that child is shown: it
// changes with another child's activation, with the child's hiding or closing
// and with its destruction.

#include "platform/widgets/TForm.h"

#include <QMdiSubWindow>
#include <QObject>
#include <QPointer>

class QMdiArea;

class ActiveMdiChild : public QObject {
    Q_OBJECT
public:
    explicit ActiveMdiChild(QMdiArea* area);

    TForm* form() const { return qobject_cast<TForm*>(m_form.data()); }

signals:
    // The form now active and shown, or nullptr.
    void formChanged(TForm* form);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QMdiSubWindow* window);
    void update();

    // Held as QObjects: while the window is being destroyed it is no longer a
    // QMdiSubWindow, nor its form a TForm when that one's destruction calls update.
    QPointer<QObject> m_window;
    QPointer<QObject> m_form;
};
