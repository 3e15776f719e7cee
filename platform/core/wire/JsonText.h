#pragma once

#include <string>
#include <string_view>

// JSON text written straight into a buffer, as the packet writer and the
// server's replies build it.
namespace wire {

// Appends text as a JSON string literal (quoted, escaped).
void appendJsonString(std::string& out, std::string_view utf8);
// Appends a finite number as JSON: whole values as integers, others shortest round-trip.
void appendJsonNumber(std::string& out, double value);

}  // namespace wire
