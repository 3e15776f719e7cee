#pragma once

#include <QString>

#include <string>

// One line per event on stderr, with a UTC timestamp. Callers never pass
// arguments of calls nor secrets.
namespace calllog {

void info(const QString& message);
void call(const std::string& peer, const std::string& method, double milliseconds, const std::string& outcome);

}  // namespace calllog
