#pragma once

#include <string>
#include <string_view>

// A data packet: one table as {"fields": [descriptors], "rows": [[cells]]}.
// Descriptors carry name, type ("string" with "size", "datetime", "float");
// date cells are plain automation-date numbers since the descriptor gives the
// kind; null is a missing value.
namespace wire {

enum class FieldKind { String, DateTime, Float };

struct FieldDescriptor {
    std::string name;
    FieldKind kind = FieldKind::String;
    int size = 0;  // characters, strings only
};

std::string_view fieldKindName(FieldKind kind);

}  // namespace wire
