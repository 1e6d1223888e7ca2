/*
 * Builds the messages and throws them as EListError; neither function returns to its caller.
 */
#include "foundation/params/SimpleDataList.h"

void RaiseListIndexError(int index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

void RaiseDuplicatesNotAllowed() {
    throw EListError(QStringLiteral("Duplicates not allowed"));
}
