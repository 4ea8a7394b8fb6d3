// The product file as a host sees it before it loads it: a PE32 image for
// i386 whose export table holds the six plain names, which needs no MinGW
// run-time DLL, and which carries its version; and, so that every build of
// the same sources gives the same bytes, one with no time stamp and no
// folder of the building machine in it; with the checksum of its bytes, and a
// signature, if it has one, that only appends to them. Read from the file's
// bytes with a small PE reader, so no tool is needed at test time.
//
// The file is tessaly_com.dll beside this program (scripts/pack-release.sh
// puts the packed copy there), or the one named by TESSALY_RELEASE_DLL.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/host_fixture.h"

namespace hosttest {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// ---- A small PE reader. Every read past the end of the file gives 0, which
// also ends every zero-terminated walk, so a damaged file fails the checks
// instead of crashing them. ----

constexpr size_t kNowhere = SIZE_MAX;

struct Section {
  std::string name;
  uint32_t rva = 0;
  uint32_t size = 0;  // the larger of the virtual and the raw size
  uint32_t file_offset = 0;
};

struct PeFile {
  std::vector<uint8_t> bytes;
  uint16_t machine = 0;
  uint32_t time_stamp = 0;
  uint16_t characteristics = 0;
  uint16_t optional_magic = 0;
  size_t checksum_offset = kNowhere;  // where the header's checksum lies in the file
  uint32_t checksum = 0;
  std::vector<uint32_t> directory_rva;  // the optional header's data directories
  std::vector<uint32_t> directory_size;
  std::vector<Section> sections;
};

uint32_t Le(const std::vector<uint8_t>& bytes, size_t offset, int width) {
  if (offset == kNowhere || offset > bytes.size() || bytes.size() - offset < size_t(width)) {
    return 0;
  }
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(Le(b, at, 2)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return Le(b, at, 4); }

// Where the byte at `rva` lies in the file.
size_t FileOffset(const PeFile& pe, uint32_t rva) {
  for (const Section& s : pe.sections) {
    if (rva >= s.rva && rva - s.rva < s.size) return size_t(s.file_offset) + (rva - s.rva);
  }
  return kNowhere;
}

uint32_t U32At(const PeFile& pe, uint32_t rva) { return U32(pe.bytes, FileOffset(pe, rva)); }
uint16_t U16At(const PeFile& pe, uint32_t rva) { return U16(pe.bytes, FileOffset(pe, rva)); }

std::string TextAt(const PeFile& pe, uint32_t rva) {
  std::string text;
  size_t at = FileOffset(pe, rva);
  while (at != kNowhere && at < pe.bytes.size() && pe.bytes[at] != 0) text += char(pe.bytes[at++]);
  return text;
}

// Reads the headers; false when the file is missing or is no PE image.
bool ReadPe(const std::string& path, PeFile* pe) {
  std::ifstream in(path, std::ios::binary);
  pe->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const std::vector<uint8_t>& b = pe->bytes;
  if (U16(b, 0) != 0x5A4D) return false;  // "MZ"
  const size_t nt = U32(b, 0x3C);
  if (U32(b, nt) != 0x00004550) return false;  // "PE\0\0"
  const size_t coff = nt + 4;
  pe->machine = U16(b, coff);
  pe->time_stamp = U32(b, coff + 4);
  const uint16_t section_count = U16(b, coff + 2);
  const uint16_t optional_size = U16(b, coff + 16);
  pe->characteristics = U16(b, coff + 18);
  const size_t optional = coff + 20;
  pe->optional_magic = U16(b, optional);
  if (pe->optional_magic == 0x10B) {  // the PE32 layout: 96 bytes before the directories
    pe->checksum_offset = optional + 64;
    pe->checksum = U32(b, pe->checksum_offset);
    const uint32_t count = std::min<uint32_t>(U32(b, optional + 92), 16);
    for (uint32_t i = 0; i < count; ++i) {
      pe->directory_rva.push_back(U32(b, optional + 96 + 8 * i));
      pe->directory_size.push_back(U32(b, optional + 100 + 8 * i));
    }
  }
  // A name longer than the header's eight bytes is "/" and its offset in the
  // COFF string table, which follows the symbol table.
  const size_t strings = size_t(U32(b, coff + 8)) + 18 * size_t(U32(b, coff + 12));
  const size_t table = optional + optional_size;
  for (uint16_t i = 0; i < section_count; ++i) {
    const size_t header = table + 40 * size_t(i);
    Section s;
    for (size_t at = header; at < header + 8 && at < b.size() && b[at] != 0; ++at) {
      s.name += char(b[at]);
    }
    if (s.name.size() > 1 && s.name[0] == '/') {
      const size_t offset = std::strtoul(s.name.c_str() + 1, nullptr, 10);
      s.name.clear();
      for (size_t at = strings + offset; at < b.size() && b[at] != 0; ++at) s.name += char(b[at]);
    }
    s.rva = U32(b, header + 12);
    s.size = std::max(U32(b, header + 8), U32(b, header + 16));
    s.file_offset = U32(b, header + 20);
    pe->sections.push_back(s);
  }
  return true;
}

enum Directory {
  kExports = 0,
  kImports = 1,
  kResources = 2,
  kCertificates = 4,  // its "address" is a file offset: the table is not loaded
  kDebug = 6,
  kDelayImports = 13
};

uint32_t DirectoryRva(const PeFile& pe, Directory d) {
  return size_t(d) < pe.directory_rva.size() ? pe.directory_rva[d] : 0;
}
uint32_t DirectorySize(const PeFile& pe, Directory d) {
  return size_t(d) < pe.directory_size.size() ? pe.directory_size[d] : 0;
}

struct ExportTable {
  uint32_t function_count = 0;  // names and ordinal-only exports alike
  std::vector<std::string> names;
};

ExportTable Exports(const PeFile& pe) {
  ExportTable table;
  const uint32_t dir = DirectoryRva(pe, kExports);
  if (dir == 0) return table;
  table.function_count = U32At(pe, dir + 20);
  const uint32_t name_count = U32At(pe, dir + 24);
  const uint32_t names = U32At(pe, dir + 32);
  for (uint32_t i = 0; i < name_count && i < 4096; ++i) {
    table.names.push_back(TextAt(pe, U32At(pe, names + 4 * i)));
  }
  return table;
}

// Each imported DLL with the names imported from it ("#n" for an ordinal).
std::map<std::string, std::vector<std::string>> Imports(const PeFile& pe) {
  std::map<std::string, std::vector<std::string>> imports;
  const uint32_t dir = DirectoryRva(pe, kImports);
  if (dir == 0) return imports;
  for (uint32_t desc = dir; U32At(pe, desc + 12) != 0; desc += 20) {
    std::vector<std::string>& functions = imports[TextAt(pe, U32At(pe, desc + 12))];
    // The name table, or the address table where the linker left no name table.
    uint32_t thunk = U32At(pe, desc) != 0 ? U32At(pe, desc) : U32At(pe, desc + 16);
    for (uint32_t entry = U32At(pe, thunk); entry != 0; thunk += 4, entry = U32At(pe, thunk)) {
      functions.push_back((entry & 0x80000000u) != 0 ? "#" + std::to_string(entry & 0xFFFF)
                                                     : TextAt(pe, entry + 2));
    }
  }
  return imports;
}

// The image checksum as Windows computes it: the file as little-endian 16-bit
// words (an odd last byte padded with 0) summed with the carries folded back
// in, the checksum field itself left out, plus the file's length.
uint32_t ImageChecksum(const PeFile& pe) {
  uint32_t sum = 0;
  for (size_t at = 0; at < pe.bytes.size(); at += 2) {
    if (at == pe.checksum_offset || at == pe.checksum_offset + 2) continue;
    const uint32_t high = at + 1 < pe.bytes.size() ? pe.bytes[at + 1] : 0;
    sum += pe.bytes[at] | (high << 8);
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return sum + uint32_t(pe.bytes.size());
}

// ---- The version resource ----

struct VersionInfo {
  bool found = false;
  std::string root_key;
  std::vector<uint32_t> fixed;  // VS_FIXEDFILEINFO as 13 words
  std::map<std::string, std::string> strings;
};

// The data of the first resource of type `type`, as (file offset, size).
bool FindResource(const PeFile& pe, uint16_t type, size_t* offset, uint32_t* size) {
  const uint32_t root = DirectoryRva(pe, kResources);
  if (root == 0) return false;
  // Type, then name, then language: the wanted type at the first level, the
  // first entry at the next; entry offsets count from the root, and the high
  // bit marks a further directory.
  uint32_t node = 0;
  for (int level = 0; level < 2; ++level) {
    const uint32_t dir = root + node;
    const uint32_t entries = uint32_t(U16At(pe, dir + 12)) + U16At(pe, dir + 14);
    uint32_t next = 0;
    for (uint32_t i = 0; i < entries && next == 0; ++i) {
      const uint32_t entry = dir + 16 + 8 * i;
      if (level == 0 && U32At(pe, entry) != type) continue;
      next = U32At(pe, entry + 4);
    }
    if ((next & 0x80000000u) == 0) return false;
    node = next & 0x7FFFFFFFu;
  }
  // The language directory's first entry leads to the data entry.
  const uint32_t lang_dir = root + node;
  if (uint32_t(U16At(pe, lang_dir + 12)) + U16At(pe, lang_dir + 14) == 0) return false;
  const uint32_t data_entry = root + U32At(pe, lang_dir + 20);
  *offset = FileOffset(pe, U32At(pe, data_entry));
  *size = U32At(pe, data_entry + 4);
  return *offset != kNowhere;
}

// A UTF-16 text from `at` up to its NUL or `end`, keeping plain ASCII.
std::string Utf16Text(const std::vector<uint8_t>& b, size_t at, size_t end, size_t* after) {
  std::string text;
  while (at + 2 <= end && U16(b, at) != 0) {
    const uint16_t unit = U16(b, at);
    text += unit < 0x80 ? char(unit) : '?';
    at += 2;
  }
  *after = at + 2;
  return text;
}

size_t Align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// One node of the version tree: length, value length (in UTF-16 units for a
// text value), type (1: text), key, value, children, each part aligned to 4
// bytes from the start of the resource. The strings sit three levels down:
// VS_VERSION_INFO, StringFileInfo, the table of one language.
void ReadVersionNode(const std::vector<uint8_t>& b, size_t node, int depth, VersionInfo* info) {
  const size_t length = U16(b, node);
  const size_t value_length = U16(b, node + 2);
  const uint16_t type = U16(b, node + 4);
  const size_t end = std::min(node + length, b.size());
  if (length < 6 || depth > 3) return;
  size_t after_key = 0;
  const std::string key = Utf16Text(b, node + 6, end, &after_key);
  const size_t value = Align4(after_key);
  if (depth == 0) {
    info->root_key = key;
    for (size_t i = 0; i < 13; ++i) info->fixed.push_back(U32(b, value + 4 * i));
  } else if (depth == 3 && type == 1) {
    size_t ignored = 0;
    info->strings[key] = Utf16Text(b, value, end, &ignored);
    return;
  }
  const size_t children = Align4(value + (type == 1 ? 2 : 1) * value_length);
  for (size_t child = children; child + 6 <= end && U16(b, child) != 0;
       child = Align4(child + U16(b, child))) {
    ReadVersionNode(b, child, depth + 1, info);
  }
}

VersionInfo ReadVersion(const PeFile& pe) {
  VersionInfo info;
  size_t offset = 0;
  uint32_t size = 0;
  constexpr uint16_t kVersionType = 16;
  if (!FindResource(pe, kVersionType, &offset, &size)) return info;
  info.found = true;
  std::vector<uint8_t> blob(pe.bytes.begin() + std::min(offset, pe.bytes.size()),
                            pe.bytes.begin() + std::min(offset + size, pe.bytes.size()));
  ReadVersionNode(blob, 0, 0, &info);
  return info;
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Windows' own libraries, which every machine has; a MinGW run-time DLL is
// none of them.
bool IsSystemDll(const std::string& name) {
  static const char* const kSystem[] = {
      "kernel32.dll", "user32.dll",  "msvcrt.dll",   "advapi32.dll", "ntdll.dll",
      "shell32.dll",  "ole32.dll",   "oleaut32.dll", "ws2_32.dll",   "gdi32.dll",
      "comctl32.dll", "shlwapi.dll", "winhttp.dll",  "crypt32.dll",  "version.dll"};
  const std::string lower = Lower(name);
  if (lower.rfind("api-ms-win-", 0) == 0) return true;
  return std::find(std::begin(kSystem), std::end(kSystem), lower) != std::end(kSystem);
}

// "1.6" or "1.6.2.3" as VS_FIXEDFILEINFO holds it: major and minor in the
// first word, patch and tweak in the second, missing parts 0.
std::vector<uint32_t> VersionWords(const char* version) {
  uint32_t parts[4] = {};
  const char* at = version;
  for (int i = 0; i < 4 && *at != '\0'; ++i) {
    char* end = nullptr;
    parts[i] = uint32_t(std::strtoul(at, &end, 10));
    at = *end == '.' ? end + 1 : end;
  }
  return {(parts[0] << 16) | parts[1], (parts[2] << 16) | parts[3]};
}

class ReleaseFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* chosen = std::getenv("TESSALY_RELEASE_DLL");
    path_ = chosen != nullptr && *chosen != '\0' ? chosen : PluginDir() + kPluginFile;
    loaded_ = ReadPe(path_, &pe_);
  }
  void SetUp() override { ASSERT_TRUE(loaded_) << path_ << " is missing or no PE file"; }

  static std::string path_;
  static bool loaded_;
  static PeFile pe_;
};

std::string ReleaseFileTest::path_;
bool ReleaseFileTest::loaded_ = false;
PeFile ReleaseFileTest::pe_;

TEST_F(ReleaseFileTest, IsA32BitDllForI386) {
  EXPECT_EQ(pe_.machine, 0x14C);         // IMAGE_FILE_MACHINE_I386
  EXPECT_EQ(pe_.optional_magic, 0x10B);  // PE32, not PE32+
  EXPECT_NE(pe_.characteristics & 0x2000, 0) << "not marked as a DLL";
}

TEST_F(ReleaseFileTest, ExportsExactlyTheSixPlainNames) {
  const ExportTable table = Exports(pe_);
  EXPECT_THAT(table.names,
              UnorderedElementsAre("PlgInit", "PlgDestroy", "PlgGetAbout", "PlgGetDirectLink",
                                   "PlgGetOptions", "PlgOnSuccess"));
  // No decorated alias (_PlgInit@32) and no export by ordinal alone.
  EXPECT_EQ(table.function_count, 6u);
}

TEST_F(ReleaseFileTest, ImportsOnlySystemDlls) {
  const auto imports = Imports(pe_);
  std::vector<std::string> foreign;
  for (const auto& [dll, functions] : imports) {
    if (!IsSystemDll(dll)) foreign.push_back(dll);
  }
  EXPECT_THAT(foreign, IsEmpty()) << "the DLL must link the C++ run time statically";
  EXPECT_EQ(DirectorySize(pe_, kDelayImports), 0u)
      << "delay-loaded imports would escape this check";

  std::vector<std::string> user32;
  for (const auto& [dll, functions] : imports) {
    if (Lower(dll) == "user32.dll") user32 = functions;
  }
  EXPECT_THAT(user32, Contains("MessageBoxA"));
}

// No unwind table, under its full name (the build's DLL keeps long section
// names) or cut to eight characters (the release's): nothing in the module
// reads one, and while there is one, the functions it names stay in the file.
TEST_F(ReleaseFileTest, HoldsNoUnwindTable) {
  std::vector<std::string> names;
  for (const Section& section : pe_.sections) names.push_back(section.name);
  EXPECT_THAT(names, Contains(".text"));
  for (const char* unwind_table : {".eh_frame", ".eh_fram"}) {
    EXPECT_THAT(names, Not(Contains(unwind_table)));
  }
}

// The link time would make every build's file differ. The export and the
// resource directories have a time field of their own.
TEST_F(ReleaseFileTest, HasNoTimeStamp) {
  EXPECT_EQ(pe_.time_stamp, 0u) << "the PE header carries the link time";
  ASSERT_NE(DirectoryRva(pe_, kExports), 0u);
  EXPECT_EQ(U32At(pe_, DirectoryRva(pe_, kExports) + 4), 0u) << "in the export directory";
  ASSERT_NE(DirectoryRva(pe_, kResources), 0u);
  EXPECT_EQ(U32At(pe_, DirectoryRva(pe_, kResources) + 4), 0u) << "in the resource directory";
  EXPECT_EQ(DirectorySize(pe_, kDebug), 0u) << "a debug directory holds a time stamp too";
}

// Windows checks the checksum of drivers and of some system DLLs only, but
// tools that tell a damaged file from a sound one read it; the linker and the
// release's strip write it, and signing writes it again for the signed file.
TEST_F(ReleaseFileTest, ChecksumFitsTheFile) {
  ASSERT_NE(pe_.checksum_offset, kNowhere);
  EXPECT_EQ(pe_.checksum, ImageChecksum(pe_))
      << std::hex << "header 0x" << pe_.checksum << ", computed 0x" << ImageChecksum(pe_);
}

// An Authenticode signature, where there is one, is a table at the end of the
// file: one WIN_CERTIFICATE entry (revision 2.0, PKCS #7 signed data),
// starting at a multiple of 8 and nothing after it, so that removing it
// gives back the file that was signed.
TEST_F(ReleaseFileTest, AnySignatureEndsTheFile) {
  const uint32_t table = DirectoryRva(pe_, kCertificates);
  const uint32_t size = DirectorySize(pe_, kCertificates);
  if (table == 0 && size == 0) return;  // unsigned
  EXPECT_EQ(table % 8, 0u) << "the signature starts at " << table;
  EXPECT_EQ(size_t(table) + size, pe_.bytes.size()) << "something follows the signature";
  EXPECT_EQ(U32(pe_.bytes, table), size) << "the entry's length";
  EXPECT_EQ(U16(pe_.bytes, table + 4), 0x0200) << "WIN_CERT_REVISION_2_0";
  EXPECT_EQ(U16(pe_.bytes, table + 6), 0x0002) << "WIN_CERT_TYPE_PKCS_SIGNED_DATA";
}

// Neither the folder of the sources nor the build folder: the same sources
// elsewhere must give the same file. The build's own DLL still has its
// debugging information, whose paths count as well.
TEST_F(ReleaseFileTest, HoldsNoBuildPath) {
  const std::string bytes(pe_.bytes.begin(), pe_.bytes.end());
  for (const std::string folder : {TESSALY_SOURCE_DIR, TESSALY_BINARY_DIR}) {
    EXPECT_EQ(bytes.find(folder), std::string::npos) << folder << " is in " << path_;
  }
}

// The add-on libraries are kept out of the current directory by the flags of
// each load, never by changing the search order of the whole host process.
TEST_F(ReleaseFileTest, LeavesTheProcessLibrarySearchAlone) {
  std::vector<std::string> kernel32;
  for (const auto& [dll, functions] : Imports(pe_)) {
    if (Lower(dll) == "kernel32.dll") kernel32 = functions;
  }
  EXPECT_THAT(kernel32, Contains("LoadLibraryExA"));
  for (const char* changes_the_process :
       {"SetDllDirectoryA", "SetDllDirectoryW", "SetDefaultDllDirectories", "AddDllDirectory"}) {
    EXPECT_THAT(kernel32, Not(Contains(changes_the_process)));
  }
}

TEST_F(ReleaseFileTest, CarriesItsVersion) {
  const VersionInfo info = ReadVersion(pe_);
  ASSERT_TRUE(info.found) << "no version resource";
  EXPECT_EQ(info.root_key, "VS_VERSION_INFO");
  ASSERT_EQ(info.fixed.size(), 13u);
  EXPECT_EQ(info.fixed[0], 0xFEEF04BDu);  // VS_FIXEDFILEINFO's signature
  const std::vector<uint32_t> version = VersionWords(TESSALY_VERSION);
  EXPECT_EQ(info.fixed[2], version[0]);  // file version
  EXPECT_EQ(info.fixed[3], version[1]);
  EXPECT_EQ(info.fixed[4], version[0]);  // product version
  EXPECT_EQ(info.fixed[5], version[1]);
  EXPECT_EQ(info.fixed[9], 2u);  // VFT_DLL

  const std::map<std::string, std::string> expected = {
      {"FileVersion", TESSALY_VERSION},        {"ProductVersion", TESSALY_VERSION},
      {"OriginalFilename", "tessaly_com.dll"}, {"InternalName", "tessaly_com"},
      {"ProductName", "tessaly_com"},
  };
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(info.strings.count(key) != 0 ? info.strings.at(key) : "(missing)", value) << key;
  }
  EXPECT_NE(info.strings.count("FileDescription"), 0u);
  EXPECT_THAT(info.strings.count("LegalCopyright") != 0 ? info.strings.at("LegalCopyright") : "",
              ::testing::HasSubstr("the tessaly_com developers"));
}

// ---- The manifest: tessaly-host.exe, the tool beside the DLL, runs with
// UTF-8 as its code page; the DLL has none, as a host's process is not its
// own. ----

constexpr uint16_t kManifestType = 24;

std::string ManifestOf(const PeFile& pe) {
  size_t offset = 0;
  uint32_t size = 0;
  if (!FindResource(pe, kManifestType, &offset, &size)) return std::string();
  const size_t end = std::min(offset + size, pe.bytes.size());
  return std::string(pe.bytes.begin() + std::min(offset, end), pe.bytes.begin() + end);
}

TEST_F(ReleaseFileTest, HasNoManifest) { EXPECT_EQ(ManifestOf(pe_), ""); }

TEST(ToolFileTest, ImportsOnlySystemDllsAndRunsInUtf8) {
  PeFile tool;
  ASSERT_TRUE(ReadPe(PluginDir() + "tessaly-host.exe", &tool));
  std::vector<std::string> foreign;
  for (const auto& [dll, functions] : Imports(tool)) {
    if (!IsSystemDll(dll)) foreign.push_back(dll);
  }
  EXPECT_THAT(foreign, IsEmpty()) << "no DLL may have to come with the tool";
  EXPECT_EQ(DirectorySize(tool, kDelayImports), 0u);
  EXPECT_THAT(ManifestOf(tool), ::testing::HasSubstr(">UTF-8</activeCodePage>"));
}

// A 32-bit program under a 64-bit Windows gets 4 GiB of addresses only when
// its header says it can take them; the tool reads a whole capture in memory.
TEST(ToolFileTest, IsLargeAddressAware) {
  PeFile tool;
  ASSERT_TRUE(ReadPe(PluginDir() + "tessaly-host.exe", &tool));
  EXPECT_EQ(tool.machine, 0x14C);
  EXPECT_NE(tool.characteristics & 0x0020, 0) << "IMAGE_FILE_LARGE_ADDRESS_AWARE is not set";
}

}  // namespace
}  // namespace hosttest
