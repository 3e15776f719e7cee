#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

#include "platform/widgets/ErrorDetails.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/PlatformWidgetsExport.h"

class QMainWindow;
class QMdiArea;
class QWidget;

// The application object: owner of the forms it creates, keeper of the main
// window and the one place where errors are shown to the user.
// The program constructs one after QApplication; it becomes the global Application.
// It gives the program's controls their accessible names (AccessibleNames).
class PLATFORM_WIDGETS_EXPORT TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;

    // Constructs the form, sets ref, then runs its FormCreate through the handler
    // boundary: a failure there is reported and the form still exists. A failure
    // while constructing leaves ref null and passes on.
    template <class T>
    void CreateForm(T*& ref) {
        try {
            ref = new T(nullptr);
        } catch (...) {
            ref = nullptr;
            throw;
        }
        adoptForm(ref);
        T* form = ref;
        runHandler([form] { form->FormCreate(form); });
    }

    // The host's main window; its central widget is the MDI area of the child forms.
    QMainWindow* MainForm() const;
    void setMainForm(QMainWindow* mainForm);
    QMdiArea* mdiArea() const;

    // The application's title, which every message box carries; until set,
    // the program's display name.
    QString Title() const;
    void setTitle(const QString& title);

    // Every error shown is written to the client log too (ClientLog); the
    // box offers its details (ErrorBox).
    void ShowException(const std::exception& e);
    void showError(const QString& text);
    void showError(const ErrorDetails& details);
    // Replaces the message box, e.g. so that tests capture the texts. Empty = the box again.
    void setErrorDisplay(std::function<void(const QString&)> display);
    // What is no fault, as a call the user cancelled: an information box, never the error's.
    void showInformation(const QString& text);
    void setInformationDisplay(std::function<void(const QString&)> display);

private:
    void adoptForm(QWidget* form);
    void showErrorBox(const ErrorDetails& details);

    QPointer<QMainWindow> m_mainForm;
    QString m_title;
    QList<QPointer<QWidget>> m_forms;
    std::function<void(const QString&)> m_errorDisplay;
    std::function<void(const QString&)> m_informationDisplay;
};

PLATFORM_WIDGETS_EXPORT extern TApplication* Application;
