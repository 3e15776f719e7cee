// MensErro, the busy animation and the flat buttons, through real widgets.
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"

#include "host/BusyOverlay.h"
#include "host/MensErro.h"
#include "host/ShowAvi.h"
#include "host/TBtnPesquisa.h"
#include "host/TButtonFlat.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/RemoteCallWait.h"

#include <QApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

// The text is shown first and EAbort is thrown after it, so the user sees the reason before the
// caller is left. The leading space in the text must arrive unchanged. Without the stop flag the
// call returns normally.
TEST(MensErro, ShowsTheTextThenAbortsWhenAskedToStop) {
    ErrorCapture errors;
    bool after = false;
    EXPECT_THROW(
        {
            MensErro(QStringLiteral(" Filial deve ser informada"), true);
            after = true;
        },
        EAbort);
    EXPECT_FALSE(after) << "nothing after a stopping MensErro may run";
    EXPECT_EQ(errors.texts, QStringList{QStringLiteral(" Filial deve ser informada")});

    EXPECT_NO_THROW(MensErro(QStringLiteral("aviso"), false));
    EXPECT_EQ(errors.texts.last(), QStringLiteral("aviso"));
}

namespace {

// The animation's state is global, not part of the form, so the fixture records each start and
// stop in order and leaves nothing active for the next test.
class ShowAviTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::setShowAviObserver([this](host::ShowAviEvent e, TShowAvi) { events.push_back(e); });
        form.resize(400, 300);
        form.show();
    }
    void TearDown() override {
        // A test that ends early may leave an animation running. It is stopped while the form
        // still exists, and the observer is removed afterwards because it refers to this fixture.
        while (host::showAviActive())
            DeactiveShowAvi();
        host::setShowAviObserver({});
    }
    std::vector<host::ShowAviEvent> events;
    QWidget form;
};

// The boxes of the animation that the form shows now.
int shownBoxes(const QWidget& form) {
    int shown = 0;
    // A stopped box stays a hidden child of its window, so counting the children alone would give
    // 1 even when nothing is shown.
    for (const BusyOverlay* box : form.findChildren<BusyOverlay*>())
        shown += box->isVisible() ? 1 : 0;
    return shown;
}

// A widget that fills its form and keeps the area of it that was repainted.
class PaintedArea : public QWidget {
public:
    using QWidget::QWidget;
    QRegion painted;

protected:
    // The regions add up until a test clears them. The widget fills what it is asked to paint, so
    // the record shows what was repainted beneath the box.
    void paintEvent(QPaintEvent* event) override {
        painted += event->region();
        QPainter(this).fillRect(event->rect(), Qt::white);
    }
};

}  // namespace

TEST_F(ShowAviTest, ShowsAMovingBoxCentredOnTheFormUntilTheStop) {
    ActiveShowAvi(&form, saProcessando);
    BusyOverlay* overlay = host::showAviOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &form);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry().center(), form.rect().center());
    EXPECT_EQ(overlay->caption(), QStringLiteral("Processando..."));
    // The test compares with the number read here and waits for it to grow by more than two, so it
    // does not depend on where the count starts.
    const int firstFrame = overlay->frame();
    ASSERT_EVENTUALLY(overlay->frame() > firstFrame + 2) << "the busy animation must keep moving";

    form.resize(500, 350);
    ASSERT_EVENTUALLY_EQ(overlay->geometry().center(), form.rect().center());

    DeactiveShowAvi();
    EXPECT_EQ(host::showAviOverlay(), nullptr);
    EXPECT_FALSE(host::showAviActive());
    EXPECT_EQ(shownBoxes(form), 0);
    EXPECT_EQ(RemoteCallWait::cancelControl(), nullptr) << "no cancel control may outlive the animation";
    // The pointer can still be used after the stop because the box is hidden, not deleted. An
    // unchanged frame number after the wait shows that its timing has stopped as well.
    const int stoppedAt = overlay->frame();
    QTest::qWait(100);
    EXPECT_EQ(overlay->frame(), stoppedAt) << "a hidden box must not keep turning";
    EXPECT_EQ(events, (std::vector{host::ShowAviEvent::Started, host::ShowAviEvent::Stopped}));

    // The next animation shows the same box again, centred on the form as it is now.
    form.resize(420, 260);
    // The form was resized while the box was hidden, so the start itself has to place it again.
    // The empty caption proves that the text of the earlier animation is not carried over.
    ActiveShowAvi(&form, saNenhum);
    EXPECT_EQ(host::showAviOverlay(), overlay) << "one box per window, kept between animations";
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry().center(), form.rect().center());
    EXPECT_EQ(overlay->caption(), QString()) << "each start sets its own caption";
    EXPECT_EQ(RemoteCallWait::cancelControl(), overlay->cancelButton());
    DeactiveShowAvi();
    EXPECT_EQ(form.findChildren<BusyOverlay*>().size(), 1);
    EXPECT_EQ(shownBoxes(form), 0);
}

TEST_F(ShowAviTest, ShowingTurningAndHidingTheBoxRepaintNothingOfTheWindowButItsArea) {
    PaintedArea content(&form);
    content.setGeometry(form.rect());
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EVENTUALLY(!content.painted.isEmpty());
    // The first showing paints the whole content. Clearing the record afterwards leaves just the
    // repaints that the box causes.
    content.painted = QRegion();

    ActiveShowAvi(&form, saProcessando);
    BusyOverlay* box = host::showAviOverlay();
    ASSERT_NE(box, nullptr);
    // The area is copied while the box is shown, to be compared after the stop.
    const QRect area = box->geometry();
    ASSERT_EVENTUALLY(box->frame() > 2);
    EXPECT_TRUE(content.painted.isEmpty())
        << "the box paints every pixel of its own, so nothing beneath it is repainted while it shows or turns";
    DeactiveShowAvi();
    ASSERT_EVENTUALLY(!content.painted.isEmpty()) << "what the box hid must be painted again";
    // Subtracting the box's area leaves whatever was repainted outside it, which must be nothing.
    EXPECT_TRUE((content.painted - QRegion(area)).isEmpty())
        << "hiding the box repaints its area alone, not the whole window";
}

TEST_F(ShowAviTest, NeverNestsAndAStrayStopLeavesNothingShown) {
    // A stop with nothing active must be ignored. Starts are not counted: the second one is
    // refused, so the first stop ends the animation and the next is ignored again. The five calls
    // give the five events listed at the end.
    DeactiveShowAvi();
    ActiveShowAvi(&form, saProcessando);
    ActiveShowAvi(&form, saProcessando);
    EXPECT_EQ(form.findChildren<BusyOverlay*>().size(), 1) << "a second start must not add a box";
    EXPECT_EQ(shownBoxes(form), 1);
    DeactiveShowAvi();
    EXPECT_EQ(shownBoxes(form), 0) << "one stop ends the one animation";
    DeactiveShowAvi();
    EXPECT_EQ(events, (std::vector{host::ShowAviEvent::StopIgnored, host::ShowAviEvent::Started,
                                   host::ShowAviEvent::StartRefused, host::ShowAviEvent::Stopped,
                                   host::ShowAviEvent::StopIgnored}));
}

TEST_F(ShowAviTest, ItsCancelButtonAbandonsTheWaitingCallWithoutTakingTheFocus) {
    QLineEdit edit(&form);
    edit.show();
    edit.setFocus();
    QApplication::setActiveWindow(&form);
    ASSERT_EVENTUALLY(edit.hasFocus());
    ActiveShowAvi(&form, saProcessando);
    BusyOverlay* overlay = host::showAviOverlay();
    ASSERT_NE(overlay, nullptr);
    QPushButton* cancel = overlay->findChild<QPushButton*>(QStringLiteral("btnCancelarChamada"));
    ASSERT_NE(cancel, nullptr) << "the busy overlay must offer a cancel button";
    EXPECT_EQ(cancel->text(), QStringLiteral("Cancelar"));
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_TRUE(overlay->rect().contains(cancel->geometry())) << "the button must lie inside the box";
    EXPECT_EQ(RemoteCallWait::cancelControl(), cancel) << "the button must be the waiting call's cancel control";

    int abandons = 0;
    {
        // The wait exists only within this block, and the callback counts how often the call would
        // be abandoned. It ends before the animation is stopped.
        const RemoteCallWait wait([&] { ++abandons; });
        // The click goes to the window at the button's position, not to the button itself, so it
        // takes the same route as a real click during a waiting call. Esc is sent to the window
        // for the same reason.
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, cancel->mapTo(&form, cancel->rect().center()));
        EXPECT_EQ(abandons, 1) << "a click on Cancelar must abandon the waiting call";
        QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
        EXPECT_EQ(abandons, 2) << "Esc must do what Cancelar does";
    }
    EXPECT_TRUE(edit.hasFocus()) << "cancelling must leave the focused control as it was";
    DeactiveShowAvi();
    EXPECT_EQ(RemoteCallWait::cancelControl(), nullptr) << "no cancel control may outlive the animation";
}

// The form is still the one passed to the start, so the choice of the modal window is made by the
// animation and not by its caller.
TEST_F(ShowAviTest, CoversTheModalWindowThatIsUpOverTheForm) {
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.resize(300, 200);
    modal.show();
    ASSERT_EVENTUALLY(QApplication::activeModalWidget() == &modal);
    ActiveShowAvi(&form, saProcessando);
    ASSERT_NE(host::showAviOverlay(), nullptr);
    EXPECT_EQ(host::showAviOverlay()->parentWidget(), &modal)
        << "the form is blocked by the modal window, so the box and its button must be over the modal one";
}

TEST_F(ShowAviTest, SurvivesTheCoveredWindowGoingAway) {
    auto* other = new QWidget;
    other->show();
    ActiveShowAvi(other, saNenhum);
    // The box is a child of the covered window and is deleted with it. The animation must still
    // count as active and the later stop must work without a box.
    delete other;
    EXPECT_TRUE(host::showAviActive());
    DeactiveShowAvi();
    EXPECT_FALSE(host::showAviActive());
}

TEST(TButtonFlat, RunsOnClickThroughTheHandlerBoundary) {
    ErrorCapture errors;
    TButtonFlat button(QStringLiteral("sbtFiltrar"), nullptr);
    QObject* sender = nullptr;
    button.OnClick = [&](QObject* s) { sender = s; };
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(sender, &button);

    // The exception must not leave the click, as Qt's event handling is not made to pass
    // exceptions on. Its message goes to the error display instead.
    button.OnClick = [](QObject*) { throw std::runtime_error("falhou"); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(errors.texts, QStringList{QStringLiteral("falhou")});

    // Abort throws too, but must add no message; the one counted here is from the runtime error
    // before it.
    button.OnClick = [](QObject*) { Abort(); };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(errors.texts.size(), 1) << "an abort is silent";

    int clicks = 0;
    button.OnClick = [&](QObject*) { ++clicks; };
    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0) << "a disabled button does nothing";
}

TEST(TButtonFlat, SplitsTheGlyphIntoNormalAndDisabledImages) {
    // The strip is two 16 x 16 images side by side, the normal one black and the disabled one
    // gray. Pixel (4, 4) of the disabled image is therefore pixel (20, 4) of the strip.
    QPixmap strip(32, 16);
    strip.fill(Qt::black);
    {
        // The block ends the painter before the strip is used as a glyph.
        QPainter p(&strip);
        p.fillRect(16, 0, 16, 16, Qt::gray);
    }
    TBtnPesquisa button(QStringLiteral("btnFilial"), nullptr);
    button.SetGlyph(strip, 2);
    EXPECT_EQ(button.NormalGlyph().size(), QSize(16, 16));
    EXPECT_EQ(button.NormalGlyph().toImage().pixelColor(4, 4), QColor(Qt::black));
    EXPECT_EQ(button.DisabledGlyph().toImage().pixelColor(4, 4), QColor(Qt::gray));
    EXPECT_EQ(button.iconSize(), QSize(16, 16));
    // 32 pixels cannot be divided into three images of equal whole width, and an empty pixmap has
    // nothing to divide. Both are refused with an exception.
    EXPECT_THROW(button.SetGlyph(strip, 3), std::invalid_argument);
    EXPECT_THROW(button.SetGlyph(QPixmap(), 2), std::invalid_argument);

    QRadioButton lista(QStringLiteral("Lista"));
    button.setAssociate(&lista);
    EXPECT_EQ(button.Associate(), &lista);
    EXPECT_TRUE(button.accessibleDescription().contains(QStringLiteral("Lista")));
}
