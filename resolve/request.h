// One request of PlgGetDirectLink: what it holds on its way from the link the
// host handed over to the file links, and how it ended. Each step of the road
// (resolve/dispatch.cpp) takes the parts of the request it reads and sets, and
// returns an Ending.
#ifndef TESSALY_RESOLVE_REQUEST_H
#define TESSALY_RESOLVE_REQUEST_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_calls.h"

namespace resolve {

// Where a request ended; kOnItsWay while the next step is still to run.
enum class EndingKind {
  kOnItsWay,
  kDirectLink,                // handed straight back as a result line
  kUnsupportedLink,           // refused with the warning box
  kNoDetailsPage,             // the host delivered no details page
  kDetailsPageNotFound,       // "%notfound%"
  kNoAddonLibrary,            // orveladdon.dll did not load
  kNoLocation,                // the host gave no final location
  kNoLanguage,                // none settled, or the user cancelled the dialog
  kNoConfirmationPage,        // the host delivered no confirmation page
  kConfirmationPageNotFound,  // in neither language: "%notfound%"
  kNoFiles,                   // the confirmation page lists none
  kNoFileAddress,             // one file, whose address was not found
  kSingleFileHandedOver,      // its direct link as a result line
  kNoListLibrary,             // several files, and tarnwell.dll did not load
  kFileListingHandedOver,     // several files, given to the list library
};

// A request's ending and the value PlgGetDirectLink returns for it.
struct Ending {
  EndingKind kind = EndingKind::kOnItsWay;
  int32_t return_value = 0;
};

inline bool OnItsWay(const Ending& ending) { return ending.kind == EndingKind::kOnItsWay; }

// What one language selection and the list library's callback for it share;
// reset at the start of each selection.
struct LanguageListing {
  std::string wanted_language;       // always lower-case
  std::vector<std::string> offered;  // the page's codes as given, in order received
  int selected_index = -1;           // of the last offered code that matched wanted_language
  bool wanted_found = false;
};

struct Request {
  std::string link;                // as the host handed it over, never altered
  core::PageBuffer page;           // the page held now: the details page, cleaned of its
                                   // selections once read, then the confirmation page
  bool details_not_found = false;  // the details page holds the not-found text
  bool english_only = false;       // the clean details page carries the English-only marker
  int64_t file_count = 0;          // the confirmation page's file entries
  std::string confirmation_link;   // from the details page's location, then with the
                                   // language written into it
  std::string language;            // settled for the confirmation link; "" until then
  LanguageListing languages;       // filled by the language listing's callback
  Ending ending;
};

// The request under way, for the list library's callbacks, which carry no
// context of their own; null outside a request.
Request* CurrentRequest();

// Makes `request` the current request for the scope's lifetime: the one place
// that sets and clears what CurrentRequest gives.
class CurrentRequestScope {
 public:
  explicit CurrentRequestScope(Request* request);
  ~CurrentRequestScope();
  CurrentRequestScope(const CurrentRequestScope&) = delete;
  CurrentRequestScope& operator=(const CurrentRequestScope&) = delete;

 private:
  Request* previous_;
};

}  // namespace resolve

#endif  // TESSALY_RESOLVE_REQUEST_H
