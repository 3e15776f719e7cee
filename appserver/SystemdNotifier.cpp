#include "appserver/SystemdNotifier.h"

#include <systemd/sd-daemon.h>

#include <boost/asio/post.hpp>

SystemdNotifier::SystemdNotifier(boost::asio::io_context& ioc)
    : m_strand(boost::asio::make_strand(ioc)), m_watchdog(m_strand) {}

void SystemdNotifier::ready(const QString& status) { sd_notify(0, ("READY=1\nSTATUS=" + status.toUtf8()).constData()); }

void SystemdNotifier::stopping() {
    sd_notify(0, "STOPPING=1");
    // The pending ping would keep the event loop, and so the process, alive.
    boost::asio::post(m_strand, [this] {
        m_stopped = true;
        m_watchdog.cancel();
    });
}

void SystemdNotifier::startWatchdog() {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    m_interval = std::chrono::microseconds(usec / 2);
    boost::asio::post(m_strand, [this] { ping(); });
}

void SystemdNotifier::ping() {
    if (m_stopped)
        return;
    sd_notify(0, "WATCHDOG=1");
    m_watchdog.expires_after(m_interval);
    m_watchdog.async_wait([this](const boost::system::error_code& ec) {
        if (!ec)
            ping();
    });
}
