// appserver under a service manager: READY=1 once it listens and its database
// answered, WATCHDOG=1 at half the interval systemd asks for, STOPPING=1 on
// SIGTERM; received on a notification socket of the test's own.
#include "tests/support/AppServerProcess.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace {

class NotifySocket {
public:
    explicit NotifySocket(const QString& path) : m_path(path.toStdString()) {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        m_path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind the notification socket");
    }
    ~NotifySocket() { ::close(m_fd); }

    // The next datagram that contains `what`, or "" when none comes in time.
    std::string waitFor(const std::string& what, int timeoutMs = 30000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            pollfd readable{m_fd, POLLIN, 0};
            if (::poll(&readable, 1, int(deadline.remainingTime())) != 1)
                break;
            char buffer[4096];
            const ssize_t size = ::recv(m_fd, buffer, sizeof buffer, 0);
            const std::string message(buffer, size > 0 ? size_t(size) : 0);
            if (message.find(what) != std::string::npos)
                return message;
        }
        return {};
    }

private:
    std::string m_path;
    int m_fd = -1;
};

TEST(SystemdNotifyTest, ReadyOnceServingThenWatchdogPingsThenStopping) {
    QTemporaryDir dir;
    NotifySocket notifications(dir.filePath("notify"));
    qputenv("NOTIFY_SOCKET", dir.filePath("notify").toLocal8Bit());
    qputenv("WATCHDOG_USEC", "400000");
    AppServerProcess server;
    server.start();
    qunsetenv("NOTIFY_SOCKET");
    qunsetenv("WATCHDOG_USEC");

    const std::string ready = notifications.waitFor("READY=1");
    EXPECT_NE(ready.find("STATUS=escutando em 127.0.0.1:" + std::to_string(server.port())), std::string::npos) << ready;
    EXPECT_TRUE(server.log().contains("pronto: o banco respondeu"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(notifications.waitFor("WATCHDOG=1", 2000), "WATCHDOG=1") << "ping " << i;

    ::kill(pid_t(server.pid()), SIGTERM);
    EXPECT_EQ(notifications.waitFor("STOPPING=1", 10000), "STOPPING=1");
    EXPECT_EQ(server.waitForExit(), 0);
}

}  // namespace
