#pragma once

#include <QString>

#include <string>

// One line per event on stderr, with a UTC timestamp. Callers never pass
// arguments of calls nor secrets; a line longer than kMaxLineChars is cut, so
// no request can make one entry large.
namespace calllog {

inline constexpr int kMaxLineChars = 2000;

void info(const QString& message);
// user: who the call ran for ("-" when nobody signed in).
void call(const std::string& peer, const QString& user, const std::string& method, double milliseconds,
          const std::string& outcome);
// A request the server refused before any call (HTTP status and why). Refusals
// come as fast as a client sends them: at most one line per status a second,
// which counts the refusals left out since the previous one.
void refusal(int status, const std::string& peer, const QString& reason);

}  // namespace calllog
