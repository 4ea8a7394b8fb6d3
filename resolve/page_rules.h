// What the request makes of what it counts on a page, as pure rules: for the
// plug-in's steps and for the tools that explain a request page by page.
#ifndef TESSALY_RESOLVE_PAGE_RULES_H
#define TESSALY_RESOLVE_PAGE_RULES_H

#include <cstddef>

namespace resolve {

// What a confirmation page offers, by the number of its file entries
// (kFileEntryMarker): with none the request ends, one file is handed over by
// its address, several are listed by the list library.
enum class FileOffer : unsigned char { kNoFile, kOneFile, kFileList };

constexpr FileOffer FileOfferFor(size_t file_entries) {
  if (file_entries == 0) return FileOffer::kNoFile;
  return file_entries == 1 ? FileOffer::kOneFile : FileOffer::kFileList;
}

}  // namespace resolve

#endif  // TESSALY_RESOLVE_PAGE_RULES_H
