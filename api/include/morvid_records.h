/*
 * Records exchanged between the debugger (the host) and the Morvid driver.
 *
 * Every record is packed (no padding the host does not expect) and
 * little-endian. In the product's data model (32-bit Windows, 4-byte pointers)
 * the sizes and offsets are the host's own and are checked at compile time in
 * host_record_layout.cpp; in a 64-bit build pointer fields are 8 bytes wide
 * and the records grow accordingly (only hosts of that build read them).
 */
#ifndef MORVID_RECORDS_H
#define MORVID_RECORDS_H

#include <stdint.h>

#if UINTPTR_MAX == 0xFFFFFFFFu
#define MORVID_PTR32 1
#else
#define MORVID_PTR32 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* Memory space byte of a target address (bits 24-31). */
enum {
  MORVID_SPACE_NONE = 0x00,
  MORVID_SPACE_XDATA = 0x01,
  MORVID_SPACE_DATA = 0xF0,  /* direct: RAM 0x00-0x7F, SFR 0x80-0xFF */
  MORVID_SPACE_IDATA = 0xF3, /* indirect internal RAM 0x00-0xFF */
  MORVID_SPACE_PDATA = 0xFE, /* paged external data */
  MORVID_SPACE_CODE = 0xFF
};

/* AG_MemAcc's record. */
typedef struct MorvidMemAccRecord {
  uint32_t address; /* target address, in */
  uint32_t error;   /* error value, out */
} MorvidMemAccRecord;

/* AG_MemAtt's record. Code 2 replaces the address by a pointer to the
 * address's attribute word (so the first field is pointer-wide). */
typedef struct MorvidMemAttRecord {
  union {
    uint32_t address;
    uint16_t* attribute;
  } where;
  uint32_t result;
  uint32_t count;
} MorvidMemAttRecord;

typedef struct MorvidDialogDescriptor MorvidDialogDescriptor;
typedef void (*MorvidDialogUpdateFn)(void);
typedef void (*MorvidDialogKillFn)(MorvidDialogDescriptor* descriptor);

/* A dialog the host knows of (36 bytes in the product). */
struct MorvidDialogDescriptor {
  uint32_t state;              /* 0 once the driver has closed the dialog */
  void* window;                /* window of the open dialog, null while closed */
  uint32_t reserved;           /* 0 */
  int32_t rect[4];             /* left, top, right, bottom; left = -1: centre */
  MorvidDialogUpdateFn update; /* called without arguments */
  MorvidDialogKillFn kill;     /* called with the descriptor */
};

typedef struct MorvidMenuEntry MorvidMenuEntry;
typedef void (*MorvidMenuHandler)(MorvidMenuEntry* entry);

/* One entry of the extension menu table (24 bytes in the product). */
struct MorvidMenuEntry {
  int32_t kind;       /* 1 menu entry; -1 ends the table */
  const char* text;
  MorvidMenuHandler handler;
  uint32_t reserved1; /* 0 */
  uint32_t reserved2; /* 0 */
  MorvidDialogDescriptor* dialog; /* or null */
};

/* The request record of DllUv3Cap (fields the driver reads). */
typedef struct MorvidSetupRequest {
  const void* reserved0;
  const char* deviceName;  /* 4: selected device name */
  const void* reserved1[3];
  char* optionBuffer;      /* 20: receives the option string */
  const char* projectPath; /* 24: project path */
  uint8_t reserved2[520 - 7 * sizeof(void*)];
  char deviceName1[260];   /* 520: inline device name */
  char deviceName2[260];   /* 780: inline device name */
} MorvidSetupRequest;

/* The project record of EnumUv351 (fields the driver reads or writes). */
typedef struct MorvidProjectRecord {
  uint8_t reserved0[520];
  char deviceName1[260];    /* 520 */
  char deviceName2[260];    /* 780 */
  char selectedDevice[260]; /* 1040 */
  char optionString[1284];  /* 1300: written back at shutdown */
  const char* projectFolder; /* 2584: ends with a path separator */
  char outputPath[260];      /* 2588 (2592 in 64-bit builds): output file without extension */
} MorvidProjectRecord;

/* The host's breakpoint record (fields the driver reads or writes). */
typedef struct MorvidHostBreakpoint MorvidHostBreakpoint;
struct MorvidHostBreakpoint {
  MorvidHostBreakpoint* next; /* 0: null ends the list */
#if MORVID_PTR32
  uint32_t reserved4;
#endif
  uint32_t flags;           /* 8: bits 0-3 kind, bit 4 enabled */
  uint32_t address;         /* 12: code-space target address */
  uint8_t reserved16[20];
  uint32_t number;          /* 36: shown in messages */
  uint32_t hitCount;        /* 40: passes left before it stops */
  uint32_t temporary;       /* 44: 1 in the run loop's own record */
  uint32_t reserved48;
  const char* commandLine;  /* 52: run when reached, or null */
};

/* Progress record of host service 2. */
typedef struct MorvidProgress {
  uint32_t job;      /* 1 start, 2 end, 3 set position */
  uint32_t position; /* percent */
  uint32_t minimum;  /* 0 */
  uint32_t maximum;  /* 100 */
  const char* caption;
} MorvidProgress;

/* One loaded program block, handed out by host service 15 (null asks for the
   first, the previous record for the next; null or a length of 0 ends). */
typedef struct MorvidProgramRecord {
  uint32_t start;       /* 0: code address of the first byte */
  uint32_t length;      /* 4: bytes in this block */
  const uint8_t* bytes; /* 8 */
  uint32_t total;       /* 12 (16 in 64-bit builds): bytes of the whole program */
} MorvidProgramRecord;

/* Serial-window record sent with wparam 3 (20 bytes). */
typedef struct MorvidSerialRecord {
  uint32_t value1;      /* 0 */
  uint32_t value2;      /* 4 */
  uint32_t reserved[2]; /* 8..15: zero */
  uint32_t value3;      /* 16 */
} MorvidSerialRecord;

/* Register pane tables (host service 3). */
typedef struct MorvidRegisterGroup {
  uint8_t zero;  /* 0 */
  uint8_t one;   /* 1 */
  const char* name;
} MorvidRegisterGroup;

typedef struct MorvidRegisterItem {
  uint8_t one;          /* 0: 1 */
  uint8_t group;        /* 1 */
  uint8_t zero;         /* 2 */
  uint16_t number;      /* 3 */
  char name[16];        /* 5 */
  uint8_t isPc;         /* 21 */
  uint8_t named;        /* 22 */
  uint8_t changed;      /* 23 */
  uint8_t redraw;       /* 24 */
  char valueText[32];   /* 25 */
  uint32_t lastValue;   /* 57 */
  uint32_t cleared;     /* 61 */
} MorvidRegisterItem;

/* request: top four bits 0x8 refresh, 0x4 nothing, else display the item. */
typedef void (*MorvidPaneReadFn)(MorvidRegisterItem* item, uint32_t request);
/* Returns 1 when the value was written, else 0. */
typedef int32_t (*MorvidPaneWriteFn)(MorvidRegisterItem* item, const void* value);

typedef struct MorvidRegisterPaneDefinition {
  uint32_t groupCount; /* 2 */
  uint32_t itemCount;  /* 22 */
  MorvidRegisterGroup* groups;
  MorvidRegisterItem* items;
  MorvidPaneReadFn read;
  MorvidPaneWriteFn write;
} MorvidRegisterPaneDefinition;

#pragma pack(pop)

/* Host service callback registered with AG_Init 0x0312. */
typedef intptr_t (*MorvidHostCallback)(uint32_t service, void* data);

#ifdef __cplusplus
}
#endif

#endif /* MORVID_RECORDS_H */
