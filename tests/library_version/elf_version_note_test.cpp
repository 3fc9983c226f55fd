// The ELF reader never reads outside the file: truncated copies of the
// library and notes whose sizes or offsets point past the end give no
// version (or the right one), never a crash or bytes from elsewhere.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "morvid/platform/library_version.h"

namespace {

namespace fs = std::filesystem;
using morvid::platform::LibraryFileVersion;
// The ELF class of this machine, the one the reader accepts.
using FileHeader = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;

class ElfVersionNote : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(MORVID_LIBRARY_PATH, std::ios::binary | std::ios::ate);
    library_.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(library_.data(), static_cast<std::streamsize>(library_.size()));
    ASSERT_FALSE(library_.empty());
    folder_ = fs::temp_directory_path() /
              (std::string("elf_version_note_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               "_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string VersionOf(const std::vector<char>& bytes) {
    const fs::path file = folder_ / "copy.so";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return LibraryFileVersion(file.string());
  }

  // Offset of the version note's header: 12 bytes before its owner name.
  std::size_t NoteOffset() const {
    const char owner[] = "Morvid";
    const auto at = std::search(library_.begin(), library_.end(), owner, owner + sizeof owner);
    EXPECT_NE(at, library_.end());
    return static_cast<std::size_t>(at - library_.begin()) - 3 * sizeof(std::uint32_t);
  }

  std::vector<char> library_;
  fs::path folder_;
};

TEST_F(ElfVersionNote, ACopyReadsLikeTheLibrary) { EXPECT_EQ(VersionOf(library_), MORVID_EXPECTED_VERSION); }

TEST_F(ElfVersionNote, TruncatedCopiesGiveNoVersionOrTheWholeOne) {
  const std::size_t end = std::min(library_.size(), NoteOffset() + 64);
  for (std::size_t size = 0; size <= end; ++size) {
    const std::string version = VersionOf({library_.begin(), library_.begin() + static_cast<std::ptrdiff_t>(size)});
    EXPECT_TRUE(version.empty() || version == MORVID_EXPECTED_VERSION) << size << " bytes: " << version;
  }
}

TEST_F(ElfVersionNote, SizesAndOffsetsPastTheEndGiveNoVersion) {
  const std::size_t note = NoteOffset();
  struct Case {
    const char* what;
    std::size_t offset;
    std::uint64_t value;
    std::size_t width;
  };
  const Case cases[] = {
      {"note name size", note, 0xFFFFFFF0u, 4},
      {"note description size", note + 4, 0xFFFFFFF0u, 4},
      {"program header table offset", offsetof(FileHeader, e_phoff), library_.size(), sizeof(FileHeader::e_phoff)},
      {"program header entry size", offsetof(FileHeader, e_phentsize), 1, sizeof(FileHeader::e_phentsize)},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = library_;
    std::memcpy(bytes.data() + c.offset, &c.value, c.width);  // little-endian: the low bytes of value
    EXPECT_EQ(VersionOf(bytes), "") << c.what;
  }
}

}  // namespace
