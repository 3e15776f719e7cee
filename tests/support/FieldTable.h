#pragma once

#include "platform/core/TField.h"

#include <initializer_list>

class TDataSet;

// One persistent field as a screen must declare it.
struct ExpectedField {
    const char* name;
    TFieldType type;
    TFieldKind kind;
    int size;           // characters; checked for text fields only
    const char* label;  // nullptr: the field's name
    int width;          // display width in characters
    bool visible;
    const char* mask = "";
};

// Expects exactly these fields, in this order, each a component named after
// its owner (the dataset or query that declares it) and its field name.
void expectFieldTable(TDataSet* dataSet, const char* owner, std::initializer_list<ExpectedField> expected);
