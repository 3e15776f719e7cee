#include "platform/core/wire/FieldDescriptor.h"

namespace wire {

std::string_view fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::String: return "string";
        case FieldKind::DateTime: return "datetime";
        case FieldKind::Float: return "float";
    }
    return "string";
}

}  // namespace wire
