#pragma once

#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

// Tells systemd (a unit of Type=notify) how the server is: READY=1 once it
// listens and its database has answered, STOPPING=1 when it drains, and, when
// the unit sets WatchdogSec=, WATCHDOG=1 from the network threads at half the
// interval, so a server whose event loop hangs is restarted. Outside systemd
// (no NOTIFY_SOCKET) every call does nothing.
class SystemdNotifier {
public:
    explicit SystemdNotifier(boost::asio::io_context& ioc);

    void ready(const QString& status);  // any thread
    void stopping();                    // any thread
    // Starts the keep-alive pings on the io_context when systemd asked for them.
    void startWatchdog();

private:
    void ping();

    // The pings and their end run on one strand: the end may come from another thread.
    boost::asio::strand<boost::asio::io_context::executor_type> m_strand;
    boost::asio::steady_timer m_watchdog;
    std::chrono::microseconds m_interval{0};
    bool m_stopped = false;  // on the strand
};
