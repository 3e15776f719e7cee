#pragma once

#include <QMdiSubWindow>
#include <QPointer>

class TForm;

// The MDI subwindow of a child form. Closing it asks the form's FormClose, which
// decides whether the window hides, minimises, is freed or stays.
class FormSubWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit FormSubWindow(TForm* form);
    ~FormSubWindow() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void bindCloseKeys();

    QPointer<TForm> m_form;
};
