// The version note of an ELF shared library (owner "Morvid", type 1, the
// version text as its description), found through the program headers'
// PT_NOTE segments of the file on disk. Only files of this machine's class
// and byte order are read; every offset and size is checked against the file.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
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

// The version in one PT_NOTE segment's bytes, or empty.
std::string VersionInNotes(const std::vector<char>& file, std::uint64_t offset, std::uint64_t size) {
  const std::uint64_t end = offset + size;
  while (end - offset >= sizeof(Elf32_Nhdr)) {  // both classes use 32-bit note headers
    Elf32_Nhdr note;
    std::memcpy(&note, file.data() + offset, sizeof note);
    const std::uint64_t name = offset + sizeof note;
    const std::uint64_t description = name + Round4(note.n_namesz);
    const std::uint64_t next = description + Round4(note.n_descsz);
    if (next > end) return {};
    if (note.n_type == kNoteTypeVersion && note.n_namesz == sizeof kNoteOwner &&
        std::memcmp(file.data() + name, kNoteOwner, sizeof kNoteOwner) == 0) {
      const char* text = file.data() + description;
      return std::string(text, strnlen(text, note.n_descsz));
    }
    offset = next;
  }
  return {};
}

}  // namespace

std::string LibraryFileVersion(const std::string& libraryPath) {
  std::ifstream in(libraryPath, std::ios::binary);
  if (!in) return {};
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  FileHeader header;
  if (file.size() < sizeof header) return {};
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      !IsNativeByteOrder(header.e_ident[EI_DATA]) || header.e_phentsize != sizeof(ProgramHeader)) {
    return {};
  }
  if (!Inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), file.size())) return {};
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ProgramHeader segment;
    std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type != PT_NOTE || !Inside(segment.p_offset, segment.p_filesz, file.size())) continue;
    std::string version = VersionInNotes(file, segment.p_offset, segment.p_filesz);
    if (!version.empty()) return version;
  }
  return {};
}

}  // namespace morvid::platform
