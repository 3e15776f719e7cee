#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"

#include "host/TDateEditPlus.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

const QStringList kNomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                 QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                 QStringLiteral("Sábado")};

// A window with the date edit and a second control to move the focus to.
class DateEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        edit = new TDateEditPlus(QStringLiteral("depDataIni"), &window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->NomeSemana = kNomeSemana;
        edit->OnDateChange = [this](QObject* sender) {
            EXPECT_EQ(sender, edit);
            changes << edit->text();
        };
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    TDateEditPlus* edit = nullptr;
    QLineEdit* other = nullptr;
    QStringList changes;
};

}  // namespace

TEST_F(DateEditTest, StartsEmptyAndSetDateShowsTheDate) {
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(edit->GetDate(), TDateTime());
    edit->SetDate(EncodeDateTime(2024, 3, 16, 14, 30, 0));
    EXPECT_EQ(edit->text(), QStringLiteral("16/03/2024"));
    EXPECT_EQ(edit->GetDate(), EncodeDate(2024, 3, 16)) << "SaveTime false keeps the date only";
    EXPECT_EQ(edit->NomeDia(), QStringLiteral("Sábado"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("16/03/2024")});

    edit->SetDate(EncodeDate(2024, 3, 16));
    EXPECT_EQ(changes.size(), 1) << "the same date again is no change";

    edit->SaveTime = true;
    edit->SetDate(EncodeDateTime(2024, 3, 17, 6, 0, 0));
    EXPECT_EQ(edit->GetDate(), EncodeDateTime(2024, 3, 17, 6, 0, 0));

    edit->clear();
    EXPECT_EQ(changes.last(), QString()) << "emptying the text is a change";
    EXPECT_EQ(edit->NomeDia(), QString());
}

TEST_F(DateEditTest, TypingReportsEachNewDateButNeverAHalfTypedOne) {
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("01/02/2024"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("01/02/2024")});
    EXPECT_EQ(edit->GetDate(), EncodeDate(2024, 2, 1));

    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(changes.size(), 1) << "01/02/202 is not a date";
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(changes.last(), QStringLiteral("01/02/2025"));

    edit->setText(QStringLiteral("1/2/2025"));
    EXPECT_EQ(changes.size(), 2) << "the same date in another form is no change";
    EXPECT_EQ(edit->GetDate(), EncodeDate(2025, 2, 1));
}

TEST_F(DateEditTest, AnInvalidDateIsReportedTheFocusStaysAndTheActionEnds) {
    ErrorCapture errors;
    edit->setText(QStringLiteral("31/02/2024"));
    EXPECT_TRUE(changes.isEmpty()) << "an impossible date is no date change";
    EXPECT_THROW(edit->GetDate(), std::invalid_argument);

    other->setFocus();
    bool after = false;
    EXPECT_THROW(
        {
            edit->CheckValidDate();
            after = true;
        },
        EAbort);
    EXPECT_FALSE(after);
    ASSERT_EQ(errors.texts.size(), 1);
    EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("31/02/2024"))) << errors.texts[0].toStdString();
    EXPECT_TRUE(errors.texts[0].contains(QStringLiteral("DD/MM/AAAA")));
    ASSERT_EVENTUALLY(edit->hasFocus()) << "the focus must be on the edit at fault";

    for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("32/01/2024"), QStringLiteral("10/13/2024"),
                               QStringLiteral("29/02/2023"), QStringLiteral("01/01/24")}) {
        edit->setText(bad);
        EXPECT_THROW(edit->CheckValidDate(), EAbort) << bad.toStdString();
    }
    for (const QString& good : {QString(), QStringLiteral("  "), QStringLiteral("29/02/2024")}) {
        edit->setText(good);
        EXPECT_NO_THROW(edit->CheckValidDate()) << good.toStdString();
    }
}

TEST_F(DateEditTest, LeavingWithAnInvalidDateKeepsTheFocusOnTheEdit) {
    ErrorCapture errors;
    int exits = 0;
    edit->OnExit = [&](QObject*) {
        ++exits;
        edit->CheckValidDate();
    };
    edit->setFocus();
    ASSERT_EVENTUALLY(edit->hasFocus());
    edit->setText(QStringLiteral("31/02/2024"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(errors.texts.size(), 1);
    ASSERT_EVENTUALLY(edit->hasFocus()) << "leaving an invalid date must bring the focus back";

    edit->setText(QStringLiteral("28/02/2024"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EVENTUALLY(other->hasFocus());
    EXPECT_EQ(errors.texts.size(), 1);
}

TEST_F(DateEditTest, ColoursAValidDate) {
    edit->setValidDateColor(Qt::blue);
    edit->setText(QStringLiteral("10/10/2024"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::blue));
    edit->setText(QStringLiteral("10/10/20"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
}
