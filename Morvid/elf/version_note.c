/* The library's version as an ELF note (owner "Morvid", type 1), so that a
 * program reads it from the file on disk without loading the library or
 * calling a function of it: the driver's exports stay the twelve the IDE
 * knows. MORVID_LIBRARY_VERSION is the project version, set by the build.
 * The assembler gives sections named .note* the note type, and the linker
 * puts allocated notes into a PT_NOTE segment, where readers find them. */
#include <stdint.h>

#define MORVID_NOTE_OWNER "Morvid"
#define MORVID_NOTE_TYPE_VERSION 1u
#define MORVID_NOTE_ROUND4(n) (((n) + 3u) & ~3u)

static const struct {
  uint32_t name_size;
  uint32_t description_size;
  uint32_t type;
  char name[MORVID_NOTE_ROUND4(sizeof(MORVID_NOTE_OWNER))];
  char description[MORVID_NOTE_ROUND4(sizeof(MORVID_LIBRARY_VERSION))];
} morvid_version_note __attribute__((used, section(".note.morvid.version"), aligned(4))) = {
    sizeof(MORVID_NOTE_OWNER), sizeof(MORVID_LIBRARY_VERSION), MORVID_NOTE_TYPE_VERSION,
    MORVID_NOTE_OWNER, MORVID_LIBRARY_VERSION};
