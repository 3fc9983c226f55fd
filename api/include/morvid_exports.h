/*
 * The twelve functions the Morvid driver exports to its host. Default C
 * calling convention; names undecorated. Codes and records: morvid_records.h.
 */
#ifndef MORVID_EXPORTS_H
#define MORVID_EXPORTS_H

#include <stdint.h>

#include "morvid_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(MORVID_BUILDING)
/* Exported from the DLL only while the driver itself is built on Windows; in any other build
   MORVID_API expands to nothing. */
#define MORVID_API __declspec(dllexport)
#elif defined(__GNUC__) && defined(MORVID_BUILDING)
/* Keeps the symbols visible in GCC-compatible builds even when hidden visibility is the default. */
#define MORVID_API __attribute__((visibility("default")))
#else
#define MORVID_API
#endif

/* The code selects the action and the argument's meaning; with 0x030A it carries the host window
   handle or, without a window system, a MorvidHostInterface pointer. */
MORVID_API uint32_t AG_Init(uint16_t code, void* argument);
MORVID_API uint16_t AG_MemAcc(uint16_t code, uint8_t* buffer, MorvidMemAccRecord* record, uint32_t count);
MORVID_API uint16_t AG_MemAtt(uint16_t code, uint16_t attribute, MorvidMemAttRecord* record);
MORVID_API uint32_t AG_RegAcc(uint16_t code, uint32_t number, void* value);
MORVID_API uint32_t AG_AllReg(uint16_t code, void* unused);
MORVID_API uint32_t AG_BpInfo(uint16_t code, uint32_t* address);
MORVID_API MorvidHostBreakpoint* AG_BreakFunc(uint16_t code, uint16_t unused, uint32_t* address,
                                              MorvidHostBreakpoint* breakpoint);
/* With code 3, `address` points to a code-space target address to run until; the bench treats a
   result of 0 as success. */
MORVID_API uint32_t AG_GoStep(uint16_t code, uint32_t count, uint32_t* address);
MORVID_API uint32_t AG_Serial(uint16_t code, uint32_t value1, uint32_t value2, uint32_t value3);
MORVID_API int32_t AG_HistFunc(int32_t code, int32_t index, int32_t direction);
MORVID_API uint32_t DllUv3Cap(uint32_t code, MorvidSetupRequest* request);
MORVID_API uint32_t EnumUv351(MorvidProjectRecord* record, uint32_t code);

#ifdef __cplusplus
}
#endif

#endif /* MORVID_EXPORTS_H */
