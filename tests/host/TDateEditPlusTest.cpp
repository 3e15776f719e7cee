/*
 * Tests a date edit in a real, active window beside a second control, because much of its
 * behaviour depends on keys and focus. Text goes in by typing, setText, SetDate or the popup
 * calendar, and comes out through GetDate, NomeDia and the changes list that OnDateChange fills.
 * An invalid text has two outcomes: GetDate throws std::invalid_argument, while CheckValidDate
 * shows a message, takes the focus back and ends in EAbort. Short forms are completed from the
 * current date on leaving or on Enter, so the test that compares full dates fixes the clock first.
 */
#include "tests/support/ErrorCapture.h"
#include "tests/support/Eventually.h"

#include "host/TDateEditPlus.h"
#include "platform/widgets/EAbort.h"
#include "platform/widgets/HandlerBoundary.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The week starts on Sunday, so Sábado is the seventh name; 16/03/2024, a Saturday, must give it.
const QStringList kNomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                 QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                 QStringLiteral("Sábado")};

// A window with the date edit and a second control to move the focus to.
class DateEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        // The window is the parent of both controls and deletes them, so the fixture's pointers
        // don't own anything. Creating the edit first also makes Tab go from it to the other
        // control.
        edit = new TDateEditPlus(QStringLiteral("depDataIni"), &window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->NomeSemana = kNomeSemana;
        // Keeps the text as it stood at each report, so the list's size gives the number of
        // changes and its last entry the latest one.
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
    // An empty edit is not an error: it gives a default TDateTime.
    EXPECT_EQ(edit->GetDate(), TDateTime());
    edit->SetDate(EncodeDateTime(2024, 3, 16, 14, 30, 0));
    EXPECT_EQ(edit->text(), QStringLiteral("16/03/2024"));
    EXPECT_EQ(edit->GetDate(), EncodeDate(2024, 3, 16)) << "SaveTime false keeps the date only";
    EXPECT_EQ(edit->NomeDia(), QStringLiteral("Sábado"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("16/03/2024")});

    // The earlier call had a time of 14:30 that was dropped, so this one brings the same date and
    // must stay silent.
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
    // Ten keys give one entry, although the text passes through 01/02 and 01/02/20, which would
    // count as short dates on leaving.
    QTest::keyClicks(edit, QStringLiteral("01/02/2024"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("01/02/2024")});
    EXPECT_EQ(edit->GetDate(), EncodeDate(2024, 2, 1));

    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(changes.size(), 1) << "01/02/202 is not a date";
    QTest::keyClick(edit, Qt::Key_5);
    EXPECT_EQ(changes.last(), QStringLiteral("01/02/2025"));

    // Changes are judged by the date and not by the text, so a shorter spelling of 01/02/2025 adds
    // no third entry.
    edit->setText(QStringLiteral("1/2/2025"));
    EXPECT_EQ(changes.size(), 2) << "the same date in another form is no change";
    EXPECT_EQ(edit->GetDate(), EncodeDate(2025, 2, 1));
}

TEST_F(DateEditTest, AnInvalidDateIsReportedTheFocusStaysAndTheActionEnds) {
    ErrorCapture errors;
    edit->setText(QStringLiteral("31/02/2024"));
    EXPECT_TRUE(changes.isEmpty()) << "an impossible date is no date change";
    EXPECT_THROW(edit->GetDate(), std::invalid_argument);

    // The focus is moved away first, so finding it on the edit afterwards shows that
    // CheckValidDate brought it back.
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
    // The message has word joiners (U+2060) inside the form to keep it from wrapping; they are
    // taken out so that the plain text can be found.
    EXPECT_TRUE(QString(errors.texts[0]).remove(QChar(0x2060)).contains(QStringLiteral("DD/MM/AAAA")));
    ASSERT_EVENTUALLY(edit->hasFocus()) << "the focus must be on the edit at fault";

    // Besides impossible days and months, this covers 29 February in a common year, years of one,
    // three or five digits, an empty month, and bare digits in counts of 3, 5 and 7, which can't
    // be split into day, month and year.
    for (const char* bad : {"abc", "32/01/2024", "10/13/2024", "29/02/2023", "1/2/3", "1/12/026", "011", "01122",
                            "0112202", "00/12/2026", "1//2026", "1/12/20266"}) {
        edit->setText(QString::fromLatin1(bad));
        EXPECT_THROW(edit->CheckValidDate(), EAbort) << bad;
        EXPECT_EQ(edit->text(), QString::fromLatin1(bad)) << "a refused text stays as typed";
    }
    // Blank text means no date and passes, as does 29 February in a leap year.
    for (const QString& good : {QString(), QStringLiteral("  "), QStringLiteral("29/02/2024")}) {
        edit->setText(good);
        EXPECT_NO_THROW(edit->CheckValidDate()) << good.toStdString();
    }
}

// What an operator types becomes DD/MM/YYYY when the edit is left; until then
// a short text is no date change.
TEST_F(DateEditTest, ShortDatesBecomeTheFullDateOnLeaving) {
    // A destructor puts the real clock back even when an ASSERT leaves the test early, so the
    // fixed date can't leak into later tests.
    struct ClockReset {
        ~ClockReset() { platform::resetClock(); }
    } clockReset;
    // Missing parts come from this day: "7" gets month and year and becomes 07/05/2026, while
    // "01/12" gets just the year.
    platform::setClock([] { return QDateTime(QDate(2026, 5, 17), QTime(9, 30)); });
    // Two-digit years show where the century turns. With the clock in 2026, 75 is 49 years ahead
    // and becomes 2075, while 76 would be 50 ahead and becomes 1976.
    const std::pair<const char*, const char*> cases[] = {
        {"1/12/26", "01/12/2026"},    {"01/12", "01/12/2026"},    {"011226", "01/12/2026"}, {"01122026", "01/12/2026"},
        {"1/12/2026", "01/12/2026"},  {"7", "07/05/2026"},        {"0705", "07/05/2026"},   {" 3/4 ", "03/04/2026"},
        {"29/2/28", "29/02/2028"},    {"31/12/75", "31/12/2075"}, {"1/1/76", "01/01/1976"}, {"010100", "01/01/2000"},
        {"15/06/1999", "15/06/1999"}, {"150699", "15/06/1999"},
    };
    for (const auto& [typed, shown] : cases) {
        SCOPED_TRACE(typed);
        // Starts from a date that none of the cases expects, then empties the list, so what is
        // recorded next comes from the typing.
        edit->SetDate(EncodeDate(2020, 1, 1));
        changes.clear();
        edit->setFocus();
        ASSERT_EVENTUALLY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(typed));
        // parseDate takes full dates and not short ones. For a short text the one change let
        // through while typing is to a blank, which the leading space of " 3/4 " can cause when it
        // replaces the selected date.
        if (!TDateEditPlus::parseDate(QString::fromLatin1(typed))) {
            for (const QString& change : changes)
                EXPECT_TRUE(change.trimmed().isEmpty())
                    << "a short text is no date while typing: " << change.toStdString();
        }
        const QDate expected = QDate::fromString(QString::fromLatin1(shown), QStringLiteral("dd/MM/yyyy"));
        // Read before Tab, while the edit still holds the short text, so GetDate must complete it
        // by itself.
        EXPECT_EQ(DateOf(edit->GetDate()), expected) << "GetDate reads the short form";
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_EVENTUALLY(other->hasFocus());
        EXPECT_EQ(edit->text(), QString::fromLatin1(shown));
        ASSERT_FALSE(changes.isEmpty());
        EXPECT_EQ(TDateEditPlus::parseDate(changes.last()), expected) << "the completed date is reported";
    }
}

// Enter after typing completes the date (or reports it) and goes no further;
// once the date is complete, Enter is the window's again.
TEST_F(DateEditTest, EnterAfterTypingBelongsToTheEdit) {
    int windowEnters = 0;
    // Counts the Return presses the edit leaves to the window, as a default button's shortcut
    // would receive them.
    QShortcut enter(QKeySequence(Qt::Key_Return), &window);
    QObject::connect(&enter, &QShortcut::activated, [&] { ++windowEnters; });
    ErrorCapture errors;
    edit->setFocus();
    ASSERT_EVENTUALLY(edit->hasFocus());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(windowEnters, 1) << "an edit nobody typed in leaves Enter to the window";

    // The clock is not fixed in this test, so the expected year is taken from today's date.
    const QString thisYear = QString::number(DateOf(Date()).year());
    QTest::keyClicks(edit, QStringLiteral("0503"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("05/03/") + thisYear);
    EXPECT_EQ(windowEnters, 1) << "Enter completed the date and did not reach the window";
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(windowEnters, 2);

    // Typing over the completed date makes Enter the edit's own again. An invalid text keeps it
    // that way: two presses give two messages and no third Enter for the window.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("31/02"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(errors.texts.size(), 1) << "an invalid text is refused as on leaving";
    EXPECT_EQ(edit->text(), QStringLiteral("31/02"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(windowEnters, 2) << "an invalid text never lets Enter through";
    EXPECT_EQ(errors.texts.size(), 2);
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(DateEditTest, AltDownOpensACalendarThatTakesADate) {
    edit->SetDate(EncodeDate(2024, 3, 15));
    changes.clear();
    edit->setFocus();
    ASSERT_EVENTUALLY(edit->hasFocus());
    // An ASSERT can't be used in a lambda that returns a value, so a missing calendar is recorded
    // here and the callers stop on the null pointer.
    const auto openCalendar = [&]() -> QCalendarWidget* {
        QTest::keyClick(edit, Qt::Key_Down, Qt::AltModifier);
        auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
        EXPECT_NE(calendar, nullptr) << "Alt+Down must open the calendar";
        if (calendar)
            EXPECT_EQ(calendar->objectName(), QStringLiteral("calData"));
        return calendar;
    };
    QCalendarWidget* calendar = openCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 3, 15)) << "the calendar opens on the edit's date";
    ASSERT_TRUE(calendar->isAncestorOf(QApplication::focusWidget())) << "the calendar takes the keys";
    // Right moves the selection one day, from 15 to 16, and Return takes it, which must count as a
    // single change.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EVENTUALLY(QApplication::activePopupWidget() == nullptr) << "taking a date closes the calendar";
    EXPECT_EQ(edit->text(), QStringLiteral("16/03/2024"));
    EXPECT_EQ(changes, QStringList{QStringLiteral("16/03/2024")});
    ASSERT_EVENTUALLY(edit->hasFocus()) << "the focus comes back to the edit";

    // The first calendar has closed, so its pointer is replaced and not used again.
    calendar = openCalendar();
    ASSERT_NE(calendar, nullptr);
    // Moves the selection to 17 first, so that Esc has a choice to discard; the text must still
    // show 16.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EVENTUALLY(QApplication::activePopupWidget() == nullptr) << "Esc closes the calendar";
    EXPECT_EQ(edit->text(), QStringLiteral("16/03/2024")) << "Esc takes no date";

    edit->clear();
    calendar = openCalendar();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), DateOf(Date())) << "an empty edit opens the calendar on today";
    calendar->close();
}

// A message box wraps its text between words; the form the date error names
// must stay one word at every width.
TEST_F(DateEditTest, TheFormatHintStaysOnOneLineWhereverTheMessageWraps) {
    ErrorCapture errors;
    edit->setText(QStringLiteral("31/02/2024"));
    EXPECT_THROW(edit->CheckValidDate(), EAbort);
    ASSERT_EQ(errors.texts.size(), 1);
    QString thrown;
    // GetDate words its own exception, so its text is checked along with the message shown by
    // CheckValidDate.
    try {
        edit->GetDate();
    } catch (const std::invalid_argument& e) {
        thrown = QString::fromUtf8(e.what());
    }
    const QString hint = TDateEditPlus::formatHint();
    for (const QString& text : {errors.texts[0], thrown}) {
        SCOPED_TRACE(text.toStdString());
        const qsizetype start = text.indexOf(hint);
        ASSERT_GE(start, 0) << "the message names the form";
        // Small steps in width move the line breaks through the text, so at some widths a break
        // falls near the form.
        for (int width = 30; width <= 400; width += 3) {
            QTextLayout layout(text, QApplication::font());
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            // createLine gives an invalid line once the text is used up, which ends the loop. The
            // width has to be set before the line's start is read, since setting it lays the line
            // out.
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // A line may begin with the form or right after it, but not within it: for a form
                // of 12 characters at 40, a start at 40 or 52 is fine and one from 41 to 51 fails.
                EXPECT_FALSE(line.textStart() > start && line.textStart() < start + hint.size())
                    << "a line starts inside the form at width " << width;
            }
            layout.endLayout();
        }
    }
}

TEST_F(DateEditTest, LeavingWithAnInvalidDateKeepsTheFocusOnTheEdit) {
    ErrorCapture errors;
    int exits = 0;
    // Stands in for a screen that validates on exit. The EAbort thrown here must not come out of
    // the key press, or the test would end at the Tab.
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

    // With a valid date the same handler lets the focus go, and the error count shows that neither
    // this exit nor the earlier return of the focus added a message.
    edit->setText(QStringLiteral("28/02/2024"));
    QTest::keyClick(edit, Qt::Key_Tab);
    ASSERT_EVENTUALLY(other->hasFocus());
    EXPECT_EQ(errors.texts.size(), 1);
}

TEST_F(DateEditTest, ColoursAValidDate) {
    edit->setValidDateColor(Qt::blue);
    edit->setText(QStringLiteral("10/10/2024"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::blue));
    // Colour follows what leaving would accept, not what is reported while typing: 10/10/20 can be
    // completed and keeps the valid colour, while month 13 turns the text red.
    edit->setText(QStringLiteral("10/10/20"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::blue)) << "a short date is a valid date";
    edit->setText(QStringLiteral("10/13/20"));
    EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::red));
}
