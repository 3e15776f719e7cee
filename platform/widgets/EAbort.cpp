/*
 * Abort ends an operation by throwing EAbort, with a fixed text.
 */
#include "platform/widgets/EAbort.h"

const char* EAbort::what() const noexcept { return "Operação interrompida"; }

void Abort() { throw EAbort(); }
