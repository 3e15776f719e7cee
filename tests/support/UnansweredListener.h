#pragma once

#include <QtGlobal>

#include <vector>

// A loopback port whose connections are never completed, as a machine that is
// down behaves: a listening socket that never accepts, its accept queue filled
// by connections of its own, so that the kernel drops every further SYN and a
// client's connect waits until its own deadline (no refusal, no reset).
class UnansweredListener {
public:
    UnansweredListener();  // throws std::runtime_error when the queue cannot be filled
    ~UnansweredListener();
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    std::vector<int> m_fillers;
    quint16 m_port = 0;
};
