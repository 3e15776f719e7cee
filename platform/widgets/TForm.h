#pragma once

#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <optional>

#include "platform/widgets/PlatformWidgetsExport.h"

class QMdiSubWindow;
class FormSubWindow;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormStyle { fsNormal, fsMDIChild };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// A form: always a window of its own, or an MDI child inside the main window.
// Its event handlers (FormCreate, FormClose, FormActivate) are overridable
// members that run through the handler boundary.
class PLATFORM_WIDGETS_EXPORT TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(QWidget* AOwner = nullptr);
    ~TForm() override;

    virtual void FormCreate(QObject* Sender);
    virtual void FormClose(QObject* Sender, TCloseAction& Action);
    // Once per showing; getting the activation back from a dialog the form opened
    // is not a new activation.
    virtual void FormActivate(QObject* Sender);

    // Shows the form (inside the MDI area for fsMDIChild) and brings it to the front.
    void Show();
    // Shows the form modally and returns its modal result once it has been closed or hidden.
    int ShowModal();
    // Asks the form to close; FormClose decides what closing does.
    void Close();
    bool Active() const;
    // The focused control inside the form, or nullptr.
    QWidget* ActiveControl() const;

    TFormStyle FormStyle = fsNormal;

    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }

    int ModalResult() const { return m_modalResult; }
    // A non-zero result closes a modally shown form.
    void setModalResult(int result);

    void setBounds(int left, int top, int width, int height);
    void setClientSize(int width, int height);
    int Left() const;
    int Top() const;
    // Left, top, width and height: of the subwindow for an MDI child (as set,
    // before it is shown), else of the window with its frame.
    QRect Bounds() const;
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }

    // The subwindow that holds an MDI child form while it is shown in the MDI area.
    QMdiSubWindow* mdiSubWindow() const;

    // The form's main menu. A form in a window of its own shows it above its
    // client area; an MDI child leaves it hidden, and the main window shows its
    // menus beside its own while the child is active.
    QMenuBar* Menu() const { return m_menu; }
    void setMenu(QMenuBar* menu);

    // A line about what the form shows (rows, the filter in force), for the
    // main window's status bar while the form is its active MDI child.
    QString StatusText() const { return m_statusText; }
    void setStatusText(const QString& text);

signals:
    // Emitted when the form stops being shown (closed, hidden or freed).
    void formHidden();
    void statusTextChanged(const QString& text);

protected:
    bool event(QEvent* e) override;
    // An MDI child's Tab and Shift+Tab go round its own controls, as in a window of its own.
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    friend class FormSubWindow;

    // Runs FormClose and gives the action it settled on; a failing handler refuses the close.
    TCloseAction queryCloseAction();
    void showAsMdiChild();
    void showAsWindow();
    void noteActivation();
    void placeMenu(bool insideForm);
    // The control that Tab (next) or Shift+Tab goes to from `from`, within the form.
    QWidget* tabStopAfter(QWidget* from, bool next) const;

    QPointer<FormSubWindow> m_subWindow;
    QPointer<QMenuBar> m_menu;
    QString m_statusText;
    std::optional<QRect> m_pendingBounds;
    int m_modalResult = mrNone;
    bool m_inModalLoop = false;
    bool m_activatedThisShowing = false;
};
