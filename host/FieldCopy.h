#pragma once

#include "host/HostExport.h"

class TDataSet;

// Declares on target a field like each of model's, in model's order: name,
// kind, size, label, width, visibility and edit mask, so that a second
// dataset loads the same packets and shows the same texts.
HOST_EXPORT void declareFieldsLike(TDataSet* target, const TDataSet& model);
