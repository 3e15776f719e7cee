#pragma once
// How a screen declares the persistent fields of its datasets and queries:
// the field component is named after its owner and its field name
// (cdsFiliais + CDFILIAL = cdsFiliaisCDFILIAL), and what the screen sets on
// it follows as a chain:
//
//   cdsFiliaisCDFILIAL = declareField<TStringField>(cdsFiliais, QStringLiteral("CDFILIAL"), 4)
//                            .label(QStringLiteral("Código"))
//                            .editMask(branchMask);
//
// What the chain leaves out keeps the field's default: the field name as the
// label, the kind's display width, visible, no edit mask.

#include "platform/core/TField.h"

#include <QString>

template <class Field>
class FieldDeclaration {
public:
    explicit FieldDeclaration(Field* field) : m_field(field) {}

    FieldDeclaration& label(const QString& text) {
        m_field->setDisplayLabel(text);
        return *this;
    }
    FieldDeclaration& width(int characters) {
        m_field->setDisplayWidth(characters);
        return *this;
    }
    FieldDeclaration& editMask(const QString& mask) {
        m_field->setEditMask(mask);
        return *this;
    }
    FieldDeclaration& hidden() {
        m_field->setVisible(false);
        return *this;
    }

    operator Field*() const { return m_field; }

private:
    Field* m_field;
};

// The owner (a dataset, or a query for its fields) and the rest of the
// field's constructor arguments (size, kind) are passed on to it.
template <class Field, class Owner, class... Rest>
FieldDeclaration<Field> declareField(Owner* owner, const QString& fieldName, Rest... rest) {
    auto* field = new Field(owner, fieldName, rest...);
    field->setObjectName(owner->objectName() + fieldName);
    return FieldDeclaration<Field>(field);
}
