#include "appserver/RequestId.h"

#include <QUuid>

#include <algorithm>

namespace {

constexpr size_t kMaxRequestIdChars = 64;

bool plausible(std::string_view id) {
    return !id.empty() && id.size() <= kMaxRequestIdChars && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

}  // namespace

std::string requestIdOf(const HttpRequest& request) {
    const auto field = request.fields.find("X-Request-Id");
    if (field != request.fields.end() && plausible(field->value()))
        return std::string(field->value());
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}
