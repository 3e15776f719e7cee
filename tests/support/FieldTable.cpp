/*
 * Compares a dataset's fields, in order, with a table written down in a test.
 */
#include "tests/support/FieldTable.h"

#include "platform/core/TDataSet.h"

#include <gtest/gtest.h>

void expectFieldTable(TDataSet* dataSet, const char* owner, std::initializer_list<ExpectedField> expected) {
    SCOPED_TRACE(owner);
    const QList<TField*>& fields = dataSet->Fields();
    // ASSERT rather than EXPECT: with differing counts, fields.at(i++) below could run past the
    // end.
    ASSERT_EQ(fields.size(), qsizetype(expected.size())) << "fields of " << owner;
    qsizetype i = 0;
    for (const ExpectedField& want : expected) {
        const TField* field = fields.at(i++);
        // Nested in the owner's trace, so a failure names both the dataset and the field.
        SCOPED_TRACE(want.name);
        EXPECT_EQ(field->FieldName(), QString::fromLatin1(want.name));
        // Owner "qryA" and field "ID" need the component name "qryAID".
        EXPECT_EQ(field->objectName(), QString::fromLatin1(owner) + QString::fromLatin1(want.name))
            << "field component name";
        EXPECT_EQ(field->DataType(), want.type);
        EXPECT_EQ(field->FieldKind(), want.kind);
        if (want.type == ftString)
            EXPECT_EQ(field->Size(), want.size);
        EXPECT_EQ(field->DisplayLabel(), want.label ? QString::fromUtf8(want.label) : QString::fromLatin1(want.name));
        EXPECT_EQ(field->DisplayWidth(), want.width);
        EXPECT_EQ(field->Visible(), want.visible);
        EXPECT_EQ(field->EditMask(), QString::fromUtf8(want.mask));
    }
}
