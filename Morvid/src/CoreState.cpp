/*
 * Core() builds one CoreState on its first call and shares it with every caller.
 */
#include "CoreState.h"

namespace morvid {

CoreState& Core() {
  static CoreState state;
  return state;
}

}  // namespace morvid
