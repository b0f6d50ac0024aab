// A shared library that exports nothing a plug-in should.
#include "platform/export.h"

TARLIN_EXTERN_C int NotAFactory() { return 42; }
