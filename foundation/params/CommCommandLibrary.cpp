/*
 * Lists OK as the acknowledgement's one field for parameter serialization.
 */
#include "foundation/params/CommCommandLibrary.h"

#include "foundation/params/Serialization.h"

KESTROVA_CLASS_FIELDS(TCommCommandOK, KFIELD(OK));
