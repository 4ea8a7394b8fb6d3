// The documents against the facts they repeat: the option keys, the dump
// file names and the redacted headers that the README, the architecture
// notes, the user's read-me and the tool's comments name are the ones the
// code defines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/site.h"
#include "headers/redact.h"
#include "settings/options.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The documents, and the tool's sources, whose comments show an options file.
std::vector<fs::path> Documents() {
  const fs::path root = TESSALY_SOURCE_DIR;
  std::vector<fs::path> documents = {root / "README.md", root / "docs" / "architecture.md",
                                     root / "packaging" / "README-user.txt.in"};
  for (const auto& entry : fs::directory_iterator(root / "tessaly_host")) {
    documents.push_back(entry.path());
  }
  return documents;
}

// Every match of the first group of `pattern` in `text`.
std::vector<std::string> Matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator at(text.begin(), text.end(), pattern), end; at != end; ++at) {
    found.push_back((*at)[1]);
  }
  return found;
}

TEST(DocsFactsTest, TheOptionKeysTheDocumentsNameAreThePluginsKeys) {
  const std::set<std::string> keys = {settings::kPromptForFilesKey, settings::kForceLanguageKey,
                                      settings::kPromptForLanguageKey, settings::kDescFileNameKey,
                                      settings::kAvailableLanguagesKey};
  // "option `Key`", "the `Key` option", and a key=value line of an options file.
  const std::regex named("option\\s+`([A-Za-z]+)`|`([A-Za-z]+)`\\s+option");
  const std::regex assigned("(?:^|[^A-Za-z])([A-Z][a-z]+(?:[A-Z][a-z]*)+)=");
  size_t named_keys = 0;
  for (const fs::path& document : Documents()) {
    SCOPED_TRACE(document.string());
    const std::string text = ReadFile(document);
    for (std::sregex_iterator at(text.begin(), text.end(), named), end; at != end; ++at) {
      const std::string key = (*at)[1].matched ? (*at)[1] : (*at)[2];
      EXPECT_EQ(keys.count(key), 1u) << key;
      ++named_keys;
    }
    for (const std::string& key : Matches(text, assigned)) {
      EXPECT_EQ(keys.count(key), 1u) << key;
      ++named_keys;
    }
  }
  EXPECT_GT(named_keys, 0u) << "the patterns no longer find the keys the documents name";
}

TEST(DocsFactsTest, TheDumpsTheDocumentsNameAreThePluginsDumps) {
  const std::set<std::string> dumps = {core::kDetailsDump, core::kConfirmationDump};
  const std::regex dump_name("(tessaly[0-9]+\\.html)");
  for (const fs::path& document : Documents()) {
    SCOPED_TRACE(document.string());
    for (const std::string& name : Matches(ReadFile(document), dump_name)) {
      EXPECT_EQ(dumps.count(name), 1u) << name;
    }
  }
  // The user's read-me tells where debug mode leaves both.
  const std::string user_readme =
      ReadFile(fs::path(TESSALY_SOURCE_DIR) / "packaging" / "README-user.txt.in");
  for (const std::string& name : dumps) {
    EXPECT_NE(user_readme.find(name), std::string::npos) << name;
  }
}

TEST(DocsFactsTest, TheReadmeNamesTheHeadersARecordingRedacts) {
  const std::string readme = ReadFile(fs::path(TESSALY_SOURCE_DIR) / "README.md");
  const size_t record = readme.find("--record DIR` writes");
  ASSERT_NE(record, std::string::npos);
  const std::string paragraph = readme.substr(record, readme.find("\n\n", record) - record);
  // The single words in backticks: the header names.
  const std::vector<std::string> found = Matches(paragraph, std::regex("`([A-Za-z0-9-]+)`"));
  const std::set<std::string> listed(found.begin(), found.end());
  const std::set<std::string> redacted(std::begin(headers::kSecretHeaders),
                                       std::end(headers::kSecretHeaders));
  EXPECT_EQ(listed, redacted);
  EXPECT_NE(paragraph.find(std::string("`") + headers::kRedacted + "`"), std::string::npos);
}

}  // namespace
