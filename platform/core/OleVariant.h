#pragma once

#include <QMetaType>
#include <QVariant>

#include <boost/json/value.hpp>

#include <memory>

#include "platform/core/TDateTime.h"

using OleVariant = QVariant;

// A parsed JSON reply (or a part of one) carried inside a QVariant. The tree is
// shared, never converted or copied, so a large data packet costs one parse.
struct JsonDocumentRef {
    std::shared_ptr<const boost::json::value> root;
    const boost::json::value* node = nullptr;  // points into *root

    JsonDocumentRef() = default;
    explicit JsonDocumentRef(std::shared_ptr<const boost::json::value> document)
        : root(std::move(document)), node(root.get()) {}
    JsonDocumentRef(std::shared_ptr<const boost::json::value> document, const boost::json::value* inner)
        : root(std::move(document)), node(inner) {}

    bool isNull() const { return node == nullptr; }
    const boost::json::value& value() const { return *node; }
    // A reference to a node inside the same document, keeping the document alive.
    JsonDocumentRef child(const boost::json::value* inner) const { return {root, inner}; }
};
Q_DECLARE_METATYPE(JsonDocumentRef)

// A data packet travels as a JsonDocumentRef pointing at the packet object.
using TDataPacket = JsonDocumentRef;

// QVariant holding a JsonDocumentRef, or nullptr when it holds something else.
inline const JsonDocumentRef* jsonRefOf(const OleVariant& v) {
    return v.metaType() == QMetaType::fromType<JsonDocumentRef>() ? static_cast<const JsonDocumentRef*>(v.constData())
                                                                  : nullptr;
}

inline OleVariant toOleVariant(JsonDocumentRef ref) { return QVariant::fromValue(std::move(ref)); }
