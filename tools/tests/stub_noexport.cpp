// A library that loads but exports neither Assemble nor Link.
#include "platform/export.h"

TARLIN_EXTERN_C int NotTheEntry() { return 0; }
