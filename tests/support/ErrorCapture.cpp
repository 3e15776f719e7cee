#include "tests/support/ErrorCapture.h"

#include "platform/widgets/TApplication.h"

#include <gtest/gtest.h>

namespace {

ErrorCapture* innermost = nullptr;

}  // namespace

ErrorCapture::ErrorCapture(std::function<void(const QString&)> onError)
    : m_onError(std::move(onError)), m_outer(innermost) {
    install();
}

ErrorCapture::~ErrorCapture() {
    if (innermost != this)
        ADD_FAILURE() << "error captures must end in the reverse order of their start";
    innermost = m_outer;
    if (m_outer)
        m_outer->install();
    else {
        Application->setErrorDisplay({});
        Application->setInformationDisplay({});
    }
}

void ErrorCapture::install() {
    innermost = this;
    Application->setErrorDisplay([this](const QString& text) { receive(text); });
    Application->setInformationDisplay([this](const QString& text) {
        for (ErrorCapture* capture = this; capture; capture = capture->m_outer)
            capture->informations << text;
    });
}

void ErrorCapture::receive(const QString& text) {
    texts << text;
    if (m_onError)
        m_onError(text);
    if (m_outer)
        m_outer->receive(text);
}
