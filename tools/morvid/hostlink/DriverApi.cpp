/*
 * Binds the driver's exports by name. Load opens the library, then resolves the exports one after
 * another through Resolve and stops at the first name that is missing. After a false return, the
 * fields from the missing export onward stay null, so the exports are usable only when Load
 * returned true.
 */
#include "hostlink/DriverApi.h"

namespace morvid::host {
namespace {

// Casts the symbol's address to the export's pointer type. A missing symbol leaves *out null, and
// `error` then names the export that was not found.
template <typename Fn>
bool Resolve(const platform::DynamicLibrary& library, const char* name, Fn* out, std::string* error) {
  *out = reinterpret_cast<Fn>(library.Symbol(name));
  if (*out == nullptr) {
    *error = std::string("the driver does not export ") + name;
    return false;
  }
  return true;
}

}  // namespace

bool DriverApi::Load(const std::string& path, std::string* error) {
  if (!library_.Open(path)) {
    *error = library_.Error();
    return false;
  }
  // The && chain short-circuits, so `error` names only the first missing export and the exports
  // after it are never looked up.
  return Resolve(library_, "AG_Init", &Init, error) && Resolve(library_, "AG_MemAcc", &MemAcc, error) &&
         Resolve(library_, "AG_MemAtt", &MemAtt, error) && Resolve(library_, "AG_RegAcc", &RegAcc, error) &&
         Resolve(library_, "AG_AllReg", &AllReg, error) && Resolve(library_, "AG_BpInfo", &BpInfo, error) &&
         Resolve(library_, "AG_BreakFunc", &BreakFunc, error) && Resolve(library_, "AG_GoStep", &GoStep, error) &&
         Resolve(library_, "AG_Serial", &Serial, error) && Resolve(library_, "AG_HistFunc", &HistFunc, error) &&
         Resolve(library_, "DllUv3Cap", &Uv3Cap, error) && Resolve(library_, "EnumUv351", &Enum351, error);
}

}  // namespace morvid::host
