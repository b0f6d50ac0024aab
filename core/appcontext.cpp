#include "core/appcontext.h"

namespace core {

// Made on first use, so that it is ready before any dynamic initialisation asks for it.
CAppContext& AppContext() {
  static CAppContext context;
  return context;
}

}  // namespace core
