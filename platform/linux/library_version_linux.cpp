// The version note of an ELF shared library (owner "Morvid", type 1, the
// version text as its description), found through the program headers'
// PT_NOTE segments of the file on disk. Only files of this machine's class
// and byte order are read; every offset and size is checked against the file.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include "morvid/platform/library_version.h"

namespace morvid::platform {
namespace {

constexpr char kNoteOwner[] = "Morvid";
constexpr std::uint32_t kNoteTypeVersion = 1;

// This machine's ELF class: a program reads libraries it could load.
constexpr bool kWide = sizeof(void*) == 8;
using FileHeader = std::conditional_t<kWide, Elf64_Ehdr, Elf32_Ehdr>;
using ProgramHeader = std::conditional_t<kWide, Elf64_Phdr, Elf32_Phdr>;
constexpr unsigned char kClass = kWide ? ELFCLASS64 : ELFCLASS32;

bool IsNativeByteOrder(unsigned char data) {
  const std::uint16_t probe = 1;
  unsigned char first = 0;
  std::memcpy(&first, &probe, 1);
  return data == (first == 1 ? ELFDATA2LSB : ELFDATA2MSB);
}

// True when [offset, offset + size) lies inside a file of fileSize bytes.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t fileSize) {
  return offset <= fileSize && size <= fileSize - offset;
}

std::uint64_t Round4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// The bytes [offset, offset + size) of the file, when they lie inside it.
bool ReadAt(std::ifstream& in, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t size,
            std::vector<char>* bytes) {
  if (!Inside(offset, size, fileSize)) return false;
  bytes->resize(size);
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(bytes->data(), static_cast<std::streamsize>(size)));
}

// The version among the notes of one PT_NOTE segment, or empty.
std::string VersionInNotes(const std::vector<char>& notes) {
  std::uint64_t offset = 0;
  while (notes.size() - offset >= sizeof(Elf32_Nhdr)) {  // both classes use 32-bit note headers
    Elf32_Nhdr note;
    std::memcpy(&note, notes.data() + offset, sizeof note);
    const std::uint64_t name = offset + sizeof note;
    const std::uint64_t description = name + Round4(note.n_namesz);
    const std::uint64_t next = description + Round4(note.n_descsz);
    if (next > notes.size()) return {};
    if (note.n_type == kNoteTypeVersion && note.n_namesz == sizeof kNoteOwner &&
        std::memcmp(notes.data() + name, kNoteOwner, sizeof kNoteOwner) == 0) {
      const char* text = notes.data() + description;
      return std::string(text, strnlen(text, note.n_descsz));
    }
    offset = next;
  }
  return {};
}

}  // namespace

std::string LibraryFileVersion(const std::string& libraryPath) {
  std::ifstream in(libraryPath, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const std::streamoff end = in.tellg();
  if (end < 0) return {};
  const auto fileSize = static_cast<std::uint64_t>(end);
  std::vector<char> bytes;
  FileHeader header;
  if (!ReadAt(in, fileSize, 0, sizeof header, &bytes)) return {};
  std::memcpy(&header, bytes.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      !IsNativeByteOrder(header.e_ident[EI_DATA]) || header.e_phentsize != sizeof(ProgramHeader)) {
    return {};
  }
  std::vector<char> table;
  if (!ReadAt(in, fileSize, header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), &table)) return {};
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ProgramHeader segment;
    std::memcpy(&segment, table.data() + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_NOTE || !ReadAt(in, fileSize, segment.p_offset, segment.p_filesz, &bytes)) continue;
    std::string version = VersionInNotes(bytes);
    if (!version.empty()) return version;
  }
  return {};
}

}  // namespace morvid::platform
