// The documents against the facts they repeat: the option keys, the dump
// file names, the redacted headers and the information store's bounds that
// the README, the architecture notes, the user's read-me and the tool's
// comments name are the ones the code defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "completion/info_store.h"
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
  for (const auto& entry : fs::recursive_directory_iterator(root / "tessaly_host")) {
    if (entry.is_regular_file()) documents.push_back(entry.path());
  }
  return documents;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// A word in backticks: the word, and where the text around it is.
struct QuotedWord {
  std::string word;
  std::string before;  // the text before the opening backtick
  std::string after;   // the text after the closing one
};

// The words in backticks made of letters, digits and hyphens alone; the
// backticks of a line pair up within it.
std::vector<QuotedWord> QuotedWords(const std::string& text) {
  std::vector<QuotedWord> words;
  for (size_t line = 0; line < text.size();) {
    const size_t line_end = std::min(text.find('\n', line), text.size());
    for (size_t open = text.find('`', line); open < line_end;) {
      const size_t close = text.find('`', open + 1);
      if (close >= line_end) break;
      const std::string word = text.substr(open + 1, close - open - 1);
      bool plain = !word.empty();
      for (char c : word) plain = plain && (IsLetter(c) || (c >= '0' && c <= '9') || c == '-');
      if (plain) words.push_back({word, text.substr(0, open), text.substr(close + 1)});
      open = text.find('`', close + 1);
    }
    line = line_end + 1;
  }
  return words;
}

std::string TrimmedRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
  return text;
}

std::string TrimmedLeft(const std::string& text) {
  const size_t first = text.find_first_not_of(" \n");
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The option keys a text names: "option `Key`", "the `Key` option", and the
// key of a key=value line of an options file (a word like "DescFileName"
// right before a "=").
std::vector<std::string> NamedKeys(const std::string& text) {
  std::vector<std::string> keys;
  for (const QuotedWord& quoted : QuotedWords(text)) {
    const std::string before = TrimmedRight(quoted.before);
    const bool named =
        (before.size() >= 6 && before.compare(before.size() - 6, 6, "option") == 0) ||
        TrimmedLeft(quoted.after).rfind("option", 0) == 0;
    if (named) keys.push_back(quoted.word);
  }
  for (size_t equals = text.find('='); equals != std::string::npos;
       equals = text.find('=', equals + 1)) {
    size_t start = equals;
    while (start > 0 && IsLetter(text[start - 1])) --start;
    const std::string word = text.substr(start, equals - start);
    size_t capitals = 0;
    for (char c : word) capitals += IsUpper(c) ? 1 : 0;
    if (word.size() > 2 && IsUpper(word[0]) && !IsUpper(word[1]) && capitals >= 2) {
      keys.push_back(word);
    }
  }
  return keys;
}

// Every "tessaly<digits>.html" in a text.
std::vector<std::string> NamedDumps(const std::string& text) {
  std::vector<std::string> dumps;
  for (size_t at = text.find("tessaly"); at != std::string::npos;
       at = text.find("tessaly", at + 1)) {
    size_t end = at + 7;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > at + 7 && text.compare(end, 5, ".html") == 0)
      dumps.push_back(text.substr(at, end + 5 - at));
  }
  return dumps;
}

TEST(DocsFactsTest, TheOptionKeysTheDocumentsNameAreThePluginsKeys) {
  const std::set<std::string> keys = {settings::kPromptForFilesKey, settings::kForceLanguageKey,
                                      settings::kPromptForLanguageKey, settings::kDescFileNameKey,
                                      settings::kAvailableLanguagesKey};
  // systemd's own keys, in the units the read-me shows for a scheduled check.
  const std::set<std::string> unit_keys = {"ExecStart", "OnCalendar", "OnFailure", "WantedBy"};
  size_t named_keys = 0;
  for (const fs::path& document : Documents()) {
    SCOPED_TRACE(document.string());
    for (const std::string& key : NamedKeys(ReadFile(document))) {
      if (unit_keys.count(key) != 0) continue;
      EXPECT_EQ(keys.count(key), 1u) << key;
      ++named_keys;
    }
  }
  EXPECT_GT(named_keys, 0u) << "the documents no longer name keys the way NamedKeys finds them";
}

TEST(DocsFactsTest, TheDumpsTheDocumentsNameAreThePluginsDumps) {
  const std::set<std::string> dumps = {core::kDetailsDump, core::kConfirmationDump};
  for (const fs::path& document : Documents()) {
    SCOPED_TRACE(document.string());
    for (const std::string& name : NamedDumps(ReadFile(document))) {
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
  const size_t record = readme.find("\n`resolve --record DIR` writes");
  ASSERT_NE(record, std::string::npos);
  const std::string paragraph = readme.substr(record, readme.find("\n\n", record) - record);
  // The single words in backticks: the header names.
  std::set<std::string> listed;
  for (const QuotedWord& quoted : QuotedWords(paragraph)) listed.insert(quoted.word);
  const std::set<std::string> redacted(std::begin(headers::kSecretHeaders),
                                       std::end(headers::kSecretHeaders));
  EXPECT_EQ(listed, redacted);
  EXPECT_NE(paragraph.find(std::string("`") + headers::kRedacted + "`"), std::string::npos);
}

// A count as the documents write it: thousands set off by commas.
std::string WithCommas(size_t number) {
  std::string digits = std::to_string(number);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

TEST(DocsFactsTest, TheArchitectureNotesGiveTheInformationStoresBounds) {
  const std::string notes = ReadFile(fs::path(TESSALY_SOURCE_DIR) / "docs" / "architecture.md");
  const std::string bounds = "for the newest " + WithCommas(completion::kInfoStoreRequestLimit) +
                             " requests and at most " +
                             WithCommas(completion::kInfoStoreLinkLimit) + " links";
  EXPECT_NE(notes.find(bounds), std::string::npos) << bounds;
}

}  // namespace
