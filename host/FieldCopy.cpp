#include "host/FieldCopy.h"

#include "platform/core/TDataSet.h"
#include "platform/core/TDateTimeField.h"
#include "platform/core/TFloatField.h"
#include "platform/core/TStringField.h"

namespace {

TField* fieldLike(TDataSet* target, const TField& model) {
    switch (model.DataType()) {
        case ftString: return new TStringField(target, model.FieldName(), model.Size(), model.FieldKind());
        case ftDateTime: return new TDateTimeField(target, model.FieldName(), model.FieldKind());
        case ftFloat: return new TFloatField(target, model.FieldName(), model.FieldKind());
    }
    return nullptr;
}

}  // namespace

void declareFieldsLike(TDataSet* target, const TDataSet& model) {
    for (const TField* source : model.Fields()) {
        TField* field = fieldLike(target, *source);
        field->setObjectName(target->objectName() + source->FieldName());
        field->setDisplayLabel(source->DisplayLabel());
        field->setDisplayWidth(source->DisplayWidth());
        field->setVisible(source->Visible());
        field->setEditMask(source->EditMask());
    }
}
