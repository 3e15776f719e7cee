#pragma once

#include "platform/widgets/ERemoteError.h"

#include <QString>

#include <gtest/gtest.h>

// The message of the ERemoteError that fn raises ("" and a test failure if none).
template <class Fn>
QString remoteErrorOf(Fn fn) {
    try {
        fn();
    } catch (const ERemoteError& e) {
        return e.text();
    }
    ADD_FAILURE() << "expected an ERemoteError";
    return {};
}
