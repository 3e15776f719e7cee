#include "platform/widgets/TApplication.h"

#include "platform/widgets/AccessibleNames.h"
#include "platform/widgets/ClientLog.h"
#include "platform/widgets/ErrorBox.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

TApplication* Application = nullptr;

TApplication::TApplication() {
    Q_ASSERT_X(!Application, "TApplication", "only one application object");
    Application = this;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new AccessibleNames(this));
}

TApplication::~TApplication() {
    // A form deleted elsewhere reads as null here, and deleting null does nothing.
    for (const QPointer<QWidget>& form : std::as_const(m_forms))
        delete form.data();
    if (Application == this)
        Application = nullptr;
}

QMainWindow* TApplication::MainForm() const { return m_mainForm; }

void TApplication::setMainForm(QMainWindow* mainForm) { m_mainForm = mainForm; }

QMdiArea* TApplication::mdiArea() const {
    return m_mainForm ? qobject_cast<QMdiArea*>(m_mainForm->centralWidget()) : nullptr;
}

QString TApplication::Title() const { return m_title.isEmpty() ? QApplication::applicationDisplayName() : m_title; }

void TApplication::setTitle(const QString& title) { m_title = title; }

void TApplication::ShowException(const std::exception& e) { showError(ErrorDetails::of(e)); }

void TApplication::showError(const QString& text) { showError(ErrorDetails::of(text)); }

void TApplication::showError(const ErrorDetails& details) {
    ClientLog::error(details);
    if (m_errorDisplay)
        m_errorDisplay(details.message);
    else
        showErrorBox(details);
}

void TApplication::setErrorDisplay(std::function<void(const QString&)> display) { m_errorDisplay = std::move(display); }

void TApplication::showInformation(const QString& text) {
    if (m_informationDisplay) {
        m_informationDisplay(text);
        return;
    }
    ModalCursorScope defaultCursor;
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        parent = m_mainForm;
    QMessageBox::information(parent, Title(), text);
}

void TApplication::setInformationDisplay(std::function<void(const QString&)> display) {
    m_informationDisplay = std::move(display);
}

void TApplication::adoptForm(QWidget* form) {
    // Drops entries whose form is gone, so the list does not grow with dead pointers.
    m_forms.removeAll(nullptr);
    m_forms.append(form);
}

void TApplication::showErrorBox(const ErrorDetails& details) {
    ModalCursorScope defaultCursor;
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        parent = m_mainForm;
    ErrorBox box(parent, Title(), details);
    box.exec();
}
