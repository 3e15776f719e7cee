#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"
#include "tests/support/ModalDriver.h"

#include "platform/widgets/TApplication.h"
#include "platform/widgets/TForm.h"
#include "platform/widgets/TScreen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ProbeForm : public TForm {
public:
    explicit ProbeForm(QWidget* AOwner = nullptr) : TForm(AOwner) {
        edit = new QLineEdit(this);
        edit->setObjectName("edtProbe");
        resize(300, 200);
    }
    void FormClose(QObject*, TCloseAction& Action) override {
        ++closes;
        // Without a chosen action, the one passed in by the caller stands.
        if (closeAction)
            Action = *closeAction;
    }
    void FormActivate(QObject* Sender) override {
        EXPECT_EQ(Sender, this);
        ++activations;
        if (onActivate)
            onActivate();
    }

    QLineEdit* edit = nullptr;
    std::optional<TCloseAction> closeAction;
    // Runs inside FormActivate, after the count has gone up.
    std::function<void()> onActivate;
    int closes = 0;
    int activations = 0;
};

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        mainWindow = std::make_unique<QMainWindow>();
        mainWindow->setCentralWidget(new QMdiArea);
        mainWindow->resize(1000, 700);
        // MDI children find their area through the registered main form, so this comes before a
        // test shows one.
        Application->setMainForm(mainWindow.get());
        mainWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow.get()));
    }
    void TearDown() override {
        // The application lets go of the window before it is deleted, so it keeps no dangling
        // pointer. The cursor is reset below because it is application-wide and would reach the
        // next test.
        Application->setMainForm(nullptr);
        mainWindow.reset();
        Screen->setCursor(crDefault);
    }

    QMdiArea* mdiArea() const { return Application->mdiArea(); }

    std::unique_ptr<QMainWindow> mainWindow;
};

struct CloseCase {
    TFormStyle style;
    TCloseAction action;
};

std::string closeCaseName(const ::testing::TestParamInfo<CloseCase>& info) {
    // Indexed by the TCloseAction value, so the order here must match the enum. GoogleTest needs
    // unique names made of letters, digits and underscores: fsMDIChild with caFree gives
    // MdiChild_caFree.
    static const char* const actions[] = {"caNone", "caHide", "caFree", "caMinimize"};
    return std::string(info.param.style == fsMDIChild ? "MdiChild_" : "Window_") + actions[info.param.action];
}

class CloseActionTest : public FormTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseActionTest, theActionLeftByFormCloseDecidesWhatClosingDoes) {
    const CloseCase c = GetParam();
    // On the heap because caFree destroys the form; the QPointer below turns null when that
    // happens.
    auto* form = new ProbeForm;
    form->FormStyle = c.style;
    form->closeAction = c.action;
    QPointer<ProbeForm> alive(form);
    form->Show();
    // For an MDI child it is the sub-window that gets shown, hidden or minimized. It is read after
    // Show(), which puts the form into it.
    QPointer<QWidget> window = c.style == fsMDIChild ? static_cast<QWidget*>(form->mdiSubWindow()) : form;
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->isVisible());

    form->Close();
    EXPECT_EQ(form->closes, 1);

    switch (c.action) {
        case caNone:
            EXPECT_TRUE(window->isVisible()) << "caNone must refuse the close";
            EXPECT_FALSE(window->isMinimized());
            break;
        case caHide:
            EXPECT_FALSE(window->isVisible());
            // Runs pending deleteLater calls now, so a form wrongly scheduled for deletion would
            // be gone before the check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(alive) << "caHide must keep the form";
            break;
        case caMinimize:
            EXPECT_TRUE(window->isMinimized());
            EXPECT_TRUE(alive);
            break;
        case caFree:
            // The deletion may come after Close() has returned, so this waits for it.
            EXPECT_EVENTUALLY(!alive) << "caFree must destroy the form";
            EXPECT_FALSE(window) << "the window holding the form must go with it";
            break;
    }
    // Whether refused, hidden or minimized, the child keeps its one sub-window in the area.
    if (c.style == fsMDIChild && c.action != caFree) {
        EXPECT_EQ(mdiArea()->subWindowList().size(), 1);
    }
    // After caFree the pointer is null and deleting it does nothing; in the other cases this frees
    // the form before the main window goes.
    delete alive.data();
}

INSTANTIATE_TEST_SUITE_P(AllActions, CloseActionTest,
                         ::testing::Values(CloseCase{fsNormal, caNone}, CloseCase{fsNormal, caHide},
                                           CloseCase{fsNormal, caMinimize}, CloseCase{fsNormal, caFree},
                                           CloseCase{fsMDIChild, caNone}, CloseCase{fsMDIChild, caHide},
                                           CloseCase{fsMDIChild, caMinimize}, CloseCase{fsMDIChild, caFree}),
                         closeCaseName);

TEST_F(FormTest, closeRefusedByAFailingHandlerIsReported) {
    ErrorCapture errors;
    struct FailingClose : ProbeForm {
        // The exception leaves no decision about the action, so the form stays open and the error
        // is shown.
        void FormClose(QObject*, TCloseAction&) override { throw std::runtime_error("Ainda gravando"); }
    } form;
    form.Show();
    form.Close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(errors.texts, QStringList{"Ainda gravando"});
}

TEST_F(FormTest, mdiChildOpensInsideTheMainWindowAndShowBringsItToTheFront) {
    ProbeForm first, second;
    first.FormStyle = second.FormStyle = fsMDIChild;
    first.setCaption("Primeira");
    first.setBounds(284, 158, 400, 300);
    first.Show();
    second.FormStyle = fsMDIChild;
    second.Show();

    ASSERT_NE(first.mdiSubWindow(), nullptr);
    EXPECT_EQ(first.mdiSubWindow()->mdiArea(), mdiArea());
    // The bounds apply to the sub-window with its frame, and Left() and Top() give that position
    // back, not the form's place inside the frame.
    EXPECT_EQ(first.mdiSubWindow()->geometry(), QRect(284, 158, 400, 300));
    EXPECT_EQ(first.Left(), 284);
    EXPECT_EQ(first.Top(), 158);
    EXPECT_EQ(first.mdiSubWindow()->windowTitle(), "Primeira");
    EXPECT_EQ(mdiArea()->activeSubWindow(), second.mdiSubWindow());
    EXPECT_TRUE(second.Active());
    EXPECT_FALSE(first.Active());

    first.Show();
    EXPECT_EQ(mdiArea()->subWindowList().size(), 2) << "showing again must not open a second window";
    EXPECT_EQ(mdiArea()->activeSubWindow(), first.mdiSubWindow());
    EXPECT_TRUE(first.Active());
}

TEST_F(FormTest, anMdiChildsFrameHasTheDesignedThicknessAndLeavesItsMenuToTheMainWindow) {
    const auto formWithMenu = [](TFormStyle style) {
        auto form = std::make_unique<ProbeForm>();
        form->FormStyle = style;
        auto* layout = new QVBoxLayout(form.get());
        layout->addWidget(new QLineEdit);
        auto* menu = new QMenuBar(form.get());
        menu->addMenu("&Operação");
        form->setMenu(menu);
        return form;
    };

    auto child = formWithMenu(fsMDIChild);
    child->setBounds(100, 100, 859, 550);  // within the test frame's area, so kept as it is
    child->Show();
    ASSERT_NE(child->mdiSubWindow(), nullptr);
    EXPECT_EQ(child->mdiSubWindow()->geometry(), QRect(100, 100, 859, 550));
    EXPECT_EQ(child->size(), QSize(843, 511)) << "8-pixel borders and a 31-pixel title bar round the client area";
    EXPECT_FALSE(child->Menu()->isVisible()) << "an MDI child's menu takes no row inside its window";

    auto window = formWithMenu(fsNormal);
    window->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->Menu()->isVisible());
    EXPECT_EQ(window->layout()->menuBar(), window->Menu()) << "a window shows its menu above its client area";
}

TEST_F(FormTest, mdiChildWithoutMainWindowIsAClearError) {
    // Takes away the MDI area that SetUp provided. The error must contain the caption, so that it
    // tells which form could not open.
    Application->setMainForm(nullptr);
    ProbeForm form;
    form.FormStyle = fsMDIChild;
    form.setCaption("Gerência");
    try {
        form.Show();
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("Gerência")) << e.what();
    }
}

TEST_F(FormTest, formActivateRunsOncePerShowingNotAfterADialogItOpened) {
    for (TFormStyle style : {fsNormal, fsMDIChild}) {
        ProbeForm form;
        form.FormStyle = style;
        form.Show();
        EXPECT_EVENTUALLY(form.activations == 1);

        // A message box opened from the form takes the activation and gives it back.
        bool activeUnderTheBox = true;
        // Must be set up before the box opens, since information() does not return until the box
        // is closed. The first function tells when the box is ready, the second inspects the state
        // and accepts it.
        ModalWatch::answerNext([](QWidget& box) { return box.isActiveWindow(); },
                               [&](QWidget& box) {
                                   // window() is the form itself for a plain window but the main
                                   // window for an MDI child, and activeWindow() gives top-level
                                   // windows.
                                   activeUnderTheBox = QApplication::activeWindow() == form.window();
                                   static_cast<QMessageBox&>(box).accept();
                               });
        QMessageBox::information(&form, "Aviso", "Processado");
        EXPECT_FALSE(activeUnderTheBox) << "the box must have taken the activation";
        form.activateWindow();  // what the window manager does once the box is gone
        EXPECT_EVENTUALLY(form.Active()) << "style " << style;
        // Lets queued events run, so a late second activation would be counted before the check.
        QTest::qWait(0);
        EXPECT_EQ(form.activations, 1) << "style " << style << ": returning from a dialog is no new activation";

        // Hiding keeps the form alive for its second showing.
        form.closeAction = caHide;
        form.Close();
        form.Show();
        EXPECT_EVENTUALLY(form.activations == 2) << "style " << style << ": a new showing is a new activation";
    }
}

TEST_F(FormTest, showModalRunsANestedLoopUntilTheFormCloses) {
    ProbeForm form;
    form.closeAction = caHide;
    // Queued before ShowModal() because that call blocks; the timer fires inside its nested loop.
    // Closing with no result set gives mrCancel.
    QTimer::singleShot(0, &form, [&] { form.Close(); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.closes, 1);

    // Setting a result ends the loop without a call to Close(), and the mrCancel of the first run
    // does not carry over.
    QTimer::singleShot(0, &form, [&] { form.setModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, showModalShowsTheDefaultCursorAndGivesTheHourglassBack) {
    ProbeForm form;
    form.closeAction = caHide;
    Screen->setCursor(crHourGlass);
    // Both start values fail the checks below if onActivate never runs: an empty optional does not
    // equal crDefault, and the flag is expected to be false.
    std::optional<TCursor> cursorDuringLoop;
    bool overrideDuringLoop = true;
    form.onActivate = [&] {
        cursorDuringLoop = Screen->Cursor();
        overrideDuringLoop = QGuiApplication::overrideCursor() != nullptr;
        // The close is queued from the activation, so the cursor has been read while the form was
        // showing.
        QTimer::singleShot(0, &form, [&] { form.Close(); });
    };
    form.ShowModal();
    EXPECT_EQ(cursorDuringLoop, crDefault);
    EXPECT_FALSE(overrideDuringLoop);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->setCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(FormTest, showModalReturnsWhenTheFormFreesItself) {
    auto* form = new ProbeForm;
    form->closeAction = caFree;
    QPointer<ProbeForm> alive(form);
    QTimer::singleShot(0, form, [form] { form->Close(); });
    // ShowModal() has to give its result even though caFree destroys the form it was called on;
    // the deletion itself may come later.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EVENTUALLY(!alive);
}

TEST_F(FormTest, activeControlIsTheFocusedChildOrNothing) {
    ProbeForm form;
    form.Show();
    // A control gets the keyboard focus only in an active window, so the activation is awaited
    // first.
    EXPECT_EVENTUALLY(form.Active());
    auto* other = new QLineEdit(&form);
    // A child added to a form that is already visible stays hidden until it is shown, and a hidden
    // widget does not get the focus.
    other->show();
    other->setFocus();
    EXPECT_EVENTUALLY(form.ActiveControl() == other);
    form.edit->setFocus();
    EXPECT_EVENTUALLY(form.ActiveControl() == form.edit) << "form.ActiveControl() == form.edit";
    form.edit->clearFocus();
    EXPECT_EQ(form.ActiveControl(), nullptr);
}

}  // namespace
