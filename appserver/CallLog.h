#pragma once

#include <QString>

#include <string>

// One line per event on stderr, with a UTC timestamp. Callers never pass
// arguments of calls nor secrets; a line longer than kMaxLineChars is cut, so
// no request can make one entry large.
//
// When stderr is the journal (systemd's JOURNAL_STREAM names it), each line
// starts with its syslog priority ("<3>" error, "<4>" warning, "<6>" info), which
// journald reads as the entry's priority: `journalctl -p warning` finds failed
// calls and refusals, `-p err` what stops the server or its database.
namespace calllog {

inline constexpr int kMaxLineChars = 2000;

enum class Severity { Error = 3, Warning = 4, Info = 6 };

void info(const QString& message);
void warning(const QString& message);
void error(const QString& message);
// One call: the peer (the client's address), who it ran for ("-" when nobody
// signed in), "Module.Method", how long it took, "ok" or why not, and the
// request id (may be empty). A call that did not succeed is a warning.
void call(const std::string& peer, const QString& user, const std::string& method, double milliseconds,
          const std::string& outcome, const std::string& requestId = {});
// A request the server refused before any call (HTTP status and why). Refusals
// come as fast as a client sends them: at most one line per status a second,
// which counts the refusals left out since the previous one.
void refusal(int status, const std::string& peer, const QString& reason);

}  // namespace calllog
