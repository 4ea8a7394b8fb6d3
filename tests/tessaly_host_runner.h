// tessaly-host run as a user runs it, for the tests that do: as a process in
// a folder of the test's own, which is also the configuration folder (so
// nothing touches the user's options), with its standard input a pipe, its
// output and exit status kept. The bundled site's links and what they give.
#ifndef TESSALY_TESTS_TESSALY_HOST_RUNNER_H
#define TESSALY_TESTS_TESSALY_HOST_RUNNER_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "reference_host/reference_host.h"

namespace hosttest {

namespace fs = std::filesystem;

inline const std::string kProgram = TESSALY_HOST_PROGRAM;
inline const std::string kDefaultHostVersion = std::to_string(refhost::kDefaultHostVersion);
inline const fs::path kSite = fs::path(TESSALY_FIXTURES_DIR) / "site";

inline const std::string kLink1001 = "https://www.tessaly.com/en-us/download/details.aspx?id=1001";
inline const std::string kLink1002 = "https://www.tessaly.com/en-us/download/details.aspx?id=1002";
inline const std::string kLink1003 = "https://www.tessaly.com/en-us/download/details.aspx?id=1003";
inline const std::string kLink1004 = "https://www.tessaly.com/en-us/download/details.aspx?id=1004";
inline const std::string kLink1005 = "https://www.tessaly.com/de-de/download/details.aspx?id=1005";
inline const std::string kLink1006 = "https://www.tessaly.com/en-us/download/details.aspx?id=1006";
inline const std::string kDirectLink = "https://download.tessaly.com/download/9/9/9/file.zip";
inline const std::string kUnsupportedLink = "https://www.tessaly.com/en-us/about.aspx";
inline const std::string kConfirm1001 =
    "https://www.tessaly.com/en-us/download/confirmation.aspx?id=1001";

inline const std::string kFile1001 =
    "https://download.tessaly.com/download/7/3/A/73A1001E-ENU/setup%20file.exe|0\n";
inline const std::string kFile1001French =
    "https://download.tessaly.com/download/7/3/A/73A1001E-FRA/setup%20file.exe|0\n";
inline const std::string kFiles1002 =
    "https://download.tessaly.com/download/2/4/C/24C1002A/devtools-x86.msi|0\n"
    "https://download.tessaly.com/download/2/4/C/24C1002A/devtools-x64.msi|0\n"
    "https://download.tessaly.com/download/2/4/C/24C1002A/Release%20Notes.pdf|0\n";
inline const std::string kFile1003 =
    "https://download.tessaly.com/download/1/C/0/1C01003B/fontpack.msi|0\n";
inline const std::string kRegistration =
    "registration: //tessaly.com/\n"
    "              //www.tessaly.com/\n"
    "              /download.tessaly.com/download/|1355\n";
inline const std::string kUnsupportedBox =
    "== Plugin tessaly v 1.6 ==\nThis link is not supported by plugin!\n";

inline std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
}

// A word for the shell, whatever it holds.
inline std::string Quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

inline bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline size_t LineCount(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// One line of an options file.
inline std::string Ini(const char* key, const std::string& value, const std::string& end = "\n") {
  return std::string(key) + "=" + value + end;
}

// The note on a link that gave no file: one line, the last of standard error.
inline std::string NoteFor(const std::string& link) {
  return "tessaly-host: no file link for " + link;
}

inline std::string SiteBytes(const std::string& page_file) {
  return std::to_string(ReadFile(kSite / page_file).size()) + " bytes";
}

// The Additional Information of a fixture page, as the plug-in cuts it out:
// the text between the section's start marker and the next "</ul>".
inline std::string SectionOf(const std::string& page_file) {
  const std::string page = ReadFile(kSite / page_file);
  const std::string start = "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";
  const size_t begin = page.find(start) + start.size();
  return page.substr(begin, page.find("</ul>", begin) - begin);
}

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class TessalyHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::random_device seed;
    dir_ = fs::temp_directory_path() /
           ("tessaly-host-test-" + std::string(info->name()) + "-" + std::to_string(seed()));
    fs::create_directories(dir_ / "config");
    environment_ = "XDG_CONFIG_HOME=" + Quoted((dir_ / "config").string());
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // Runs `program` (tessaly-host unless told) in the test's folder with
  // `input` piped to it.
  Outcome Run(const std::vector<std::string>& arguments, const std::string& input = "",
              const std::string& program = kProgram) {
    WriteFile(dir_ / "stdin.txt", input);
    std::string command = "cd " + Quoted(dir_.string()) + " && cat stdin.txt | env " +
                          environment_ + " " + Quoted(program);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " >stdout.txt 2>stderr.txt; echo $? >status.txt";
    Outcome outcome;
    if (std::system(command.c_str()) != 0) return outcome;
    outcome.status = std::stoi(ReadFile(dir_ / "status.txt"));
    outcome.out = ReadFile(dir_ / "stdout.txt");
    outcome.err = ReadFile(dir_ / "stderr.txt");
    return outcome;
  }

  // The options file where the tests keep options, and one written to start with.
  fs::path OptionsFile() const { return dir_ / "config" / "tessaly-host" / "options.ini"; }
  void StoreOptions(const std::string& ini) {
    fs::create_directories(OptionsFile().parent_path());
    WriteFile(OptionsFile(), ini);
  }

  fs::path dir_;
  std::string environment_;  // for env(1): its -u options, then NAME=value words
};

// For env(1): a server on the loopback interface is reached directly,
// whatever proxy or certificates the machine names.
inline const std::string kDirectNetwork =
    "-u http_proxy -u HTTP_PROXY -u https_proxy -u HTTPS_PROXY -u all_proxy -u ALL_PROXY "
    "-u SSL_CERT_FILE -u SSL_CERT_DIR";

// A certificate of its own for the site's two host names, cert.pem and
// key.pem in `folder`, made by OpenSSL's command line. False, with its
// messages in `log`, when it cannot be made.
inline bool MakeCertificate(const fs::path& folder, std::string* log) {
  const std::string command =
      "cd " + Quoted(folder.string()) + " && " + Quoted(TESSALY_OPENSSL_PROGRAM) +
      " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -keyout key.pem -out cert.pem -subj /CN=www.tessaly.com"
      " -addext subjectAltName=DNS:www.tessaly.com,DNS:tessaly.com >openssl.log 2>&1";
  const bool made = std::system(command.c_str()) == 0;
  *log = ReadFile(folder / "openssl.log");
  return made;
}

}  // namespace hosttest

#endif  // TESSALY_TESTS_TESSALY_HOST_RUNNER_H
