/*
 * Checks what happens when application code throws: CreateForm reports a failure in FormCreate but
 * passes on one from a constructor, and the handler boundary turns exceptions into messages so
 * that the event loop goes on. An ErrorCapture stands in for the error box and must exist before
 * the code that fails. The last test checks that cursor changes stay balanced on Qt's
 * application-wide override stack.
 */
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"

#include "platform/widgets/EAbort.h"
#include "platform/widgets/HandlerBoundary.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TForm.h"
#include "platform/widgets/TScreen.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Declared ahead so that the pointer can exist before the class, whose FormCreate compares it with
// this.
class FailingCreateForm;
FailingCreateForm* failingCreateRef = nullptr;

class FailingCreateForm : public TForm {
public:
    explicit FailingCreateForm(QWidget* AOwner) : TForm(AOwner) {}
    void FormCreate(QObject* Sender) override {
        referenceWasSet = failingCreateRef == this && Sender == this;
        stepsRun = 1;
        throw std::runtime_error("Falha ao conectar");
        stepsRun = 2;
    }
    bool referenceWasSet = false;
    int stepsRun = 0;
};

class FailingConstructorForm : public TForm {
public:
    explicit FailingConstructorForm(QWidget* AOwner) : TForm(AOwner) {
        throw std::runtime_error("Layout da tela ilegível");
    }
};

TEST(CreateForm, failureInFormCreateIsReportedAndTheFormExists) {
    ErrorCapture errors;
    Application->CreateForm(failingCreateRef);

    ASSERT_NE(failingCreateRef, nullptr);
    EXPECT_TRUE(failingCreateRef->referenceWasSet) << "the reference must be set before FormCreate runs";
    EXPECT_EQ(failingCreateRef->stepsRun, 1) << "FormCreate must stop at the failure";
    EXPECT_EQ(errors.texts, QStringList{"Falha ao conectar"});
    // The form outlives its failed FormCreate, so the test deletes it. The pointer is global and
    // is cleared to leave nothing dangling.
    delete failingCreateRef;
    failingCreateRef = nullptr;
}

TEST(CreateForm, failureWhileConstructingResetsTheReferenceAndPassesOn) {
    ErrorCapture errors;
    // The pointer is never dereferenced here; as it starts non-null, the null check below proves
    // that CreateForm reset it.
    FailingConstructorForm* ref = reinterpret_cast<FailingConstructorForm*>(&errors);  // any non-null value
    EXPECT_THROW(Application->CreateForm(ref), std::runtime_error);
    EXPECT_EQ(ref, nullptr);
    EXPECT_TRUE(errors.texts.isEmpty()) << "a construction failure is the caller's to report";
}

struct BoundaryCase {
    const char* name;
    std::function<void()> handler;
    // An empty list means that nothing may be shown, as for an abort.
    QStringList expectedMessages;
};

TEST(HandlerBoundary, reportsFailuresExceptAbortAndReturnsNormally) {
    const BoundaryCase cases[] = {
        {"runtime_error", [] { throw std::runtime_error("Código inválido"); }, {"Código inválido"}},
        {"abort", [] { Abort(); }, {}},
        {"non-standard", [] { throw 42; }, {"Ocorreu um erro inesperado."}},
        {"no failure", [] {}, {}},
    };
    for (const BoundaryCase& c : cases) {
        // A new capture for each case keeps the messages of one out of the next.
        ErrorCapture errors;
        EXPECT_NO_THROW(runHandler(c.handler)) << c.name;
        EXPECT_EQ(errors.texts, c.expectedMessages) << c.name;
    }
}

TEST(HandlerBoundary, aConnectedHandlerThatThrowsLeavesTheApplicationRunning) {
    ErrorCapture errors;
    QPushButton button;
    int clicks = 0;
    connectHandler(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw std::runtime_error("Servidor indisponível");
    });
    bool argumentSeen = false;
    // The button is not checkable, so clicked passes false and argumentSeen becomes true. This
    // also shows that a second handler still runs after the first one threw.
    connectHandler(&button, &QPushButton::clicked, [&](bool checked) { argumentSeen = !checked; });

    button.click();
    button.click();

    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(argumentSeen);
    EXPECT_EQ(errors.texts, (QStringList{"Servidor indisponível", "Servidor indisponível"}));
    bool timerFired = false;
    // The timer fires only if events are still processed after the two failures.
    QTimer::singleShot(0, [&] { timerFired = true; });
    EXPECT_EVENTUALLY(timerFired);
}

TEST(Screen, cursorChangesKeepTheOverrideStackBalanced) {
    // The override stack is shared by the whole process, so a cursor left behind by another test
    // would spoil the checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Screen->setCursor(crHourGlass);
    Screen->setCursor(crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    Screen->setCursor(crVSplit);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SplitVCursor);
    Screen->setCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one crDefault must undo any number of sets";
    // With no cursor left to undo, a further reset must change nothing.
    Screen->setCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
