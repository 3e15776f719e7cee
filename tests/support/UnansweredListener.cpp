#include "tests/support/UnansweredListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr int kMaxFillers = 64;
// A SYN to a full queue gets no answer; one that is answered completes in far less.
constexpr int kHandshakeWaitMs = 200;

sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Starts a connection; true when the handshake completed within the wait.
bool connects(int fd, quint16 port) {
    const sockaddr_in address = loopback(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS)
        throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
    pollfd writable{fd, POLLOUT, 0};
    return ::poll(&writable, 1, kHandshakeWaitMs) == 1;
}

}  // namespace

UnansweredListener::UnansweredListener() {
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("listen socket: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // Each completed connection waits in the accept queue; the first one whose
    // handshake hangs shows the queue full.
    for (int i = 0; i < kMaxFillers; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
        m_fillers.push_back(fd);
        if (!connects(fd, m_port))
            return;
    }
    throw std::runtime_error("the accept queue of the listening socket did not fill");
}

UnansweredListener::~UnansweredListener() {
    for (const int fd : m_fillers)
        ::close(fd);
    if (m_listener >= 0)
        ::close(m_listener);
}
