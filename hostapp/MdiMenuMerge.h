#pragma once
// The menus of the active MDI child stand in the frame's menu bar before the
// frame's window menu, for as long as that child is active and shown: another
// child's activation, the child's closing or its destruction takes them out.

#include <QAction>
#include <QList>
#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QMenuBar;

class MdiMenuMerge : public QObject {
    Q_OBJECT
public:
    MdiMenuMerge(QMdiArea* area, QMenuBar* frameMenu, QAction* before);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QMdiSubWindow* window);
    void merge();
    void unmerge();

    QMenuBar* m_frameMenu;
    QAction* m_before;
    QPointer<QMdiSubWindow> m_window;
    QList<QPointer<QAction>> m_merged;
};
