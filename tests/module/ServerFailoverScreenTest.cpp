// The management screen over two real application servers: when the one in
// use dies, the user goes on without an error.

#include "ScreenTestFixture.h"

#include "host/WebAddress.h"
#include "tests/support/AppServerProcess.h"

#include <csignal>

namespace {

class ServerFailoverScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        a.start();
        b.start();
        // A remembered server could otherwise be used instead of the first one in the list, and
        // the test needs to begin on a.
        HostSettings::forgetServerInUse();
        HostSettings::setCommandLine(
            {QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(a.port()).arg(b.port())});
    }
    void TearDown() override {
        // The base closes the screens first. The server in use is forgotten afterwards, so the
        // next test does not start on the one this test ended with.
        ScreenTest::TearDown();
        HostSettings::forgetServerInUse();
    }

    AppServerProcess a;
    // Works on a's database, so both servers hold the same data and the lists can be compared
    // across the switch. It reads a while being constructed and must stay declared after it.
    AppServerProcess b{AppServerProcess::Options{a.databaseUrl(), false}};
};

TEST_F(ServerFailoverScreen, RefreshAfterTheServerInUseDiedShowsTheDataAndNoError) {
    ASSERT_TRUE(openScreen());
    ASSERT_FALSE(branchCodes().isEmpty()) << "the demo branches must load";
    const QStringList tasks = activityTasks();
    ASSERT_FALSE(tasks.isEmpty()) << "the demo has activities today for every branch";
    ASSERT_EQ(WebPort(), a.port());

    ::kill(pid_t(a.pid()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !a.isRunning(); }, 10000)) << "the killed server must end";
    // Without this the old rows would still be in the grid and the comparison below would pass
    // with no refresh at all.
    screen()->cdsAtividades->EmptyDataSet();
    focusActivityGrid();
    clickRefresh();
    ASSERT_EVENTUALLY_EQ(activityTasks(), tasks);
    EXPECT_TRUE(errors.texts.isEmpty()) << qPrintable(errors.texts.join('\n'));
    EXPECT_EQ(WebPort(), b.port()) << "the screen goes on with the other server";
}

}  // namespace
