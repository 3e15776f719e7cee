#pragma once
// The frame's status bar shows the status text of the active screen (its
// TForm::StatusText), and follows it as it changes.

#include <QMetaObject>
#include <QObject>

class ActiveMdiChild;
class QLabel;
class QStatusBar;
class TForm;

class ActiveScreenStatus : public QObject {
    Q_OBJECT
public:
    ActiveScreenStatus(ActiveMdiChild* active, QStatusBar* statusBar);

private:
    void follow(TForm* form);

    QLabel* m_label;
    QMetaObject::Connection m_textConnection;
};
