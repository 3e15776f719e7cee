#pragma once
// The menus of the active MDI child stand in the frame's menu bar before the
// frame's window menu, for as long as that child is active and shown.

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>

class ActiveMdiChild;
class QMenuBar;
class TForm;

class MdiMenuMerge : public QObject {
    Q_OBJECT
public:
    MdiMenuMerge(ActiveMdiChild* active, QMenuBar* frameMenu, QAction* before);

private:
    void merge(TForm* form);

    QMenuBar* m_frameMenu;
    QAction* m_before;
    QList<QPointer<QAction>> m_merged;
};
