// The site's link rules on their own: which links are details pages, the
// confirmation link made from a location, the language segment and writing a
// language into it.
#include <gtest/gtest.h>

#include "resolve/site_links.h"

namespace {

TEST(SiteLinksTest, DetailsLinkPatternsInAnyCase) {
  struct {
    const char* link;
    bool details;
  } cases[] = {
      {"https://www.tessaly.com/en-us/download/details.aspx?id=7", true},
      {"https://www.tessaly.com/en-us/DOWNLOAD/Details.ASPX?ID=7", true},
      {"https://www.tessaly.com/downloads/details.aspx?FamilyID=abc", true},
      {"http://elsewhere.example/download/details.aspx?id=1", true},
      // The two patterns do not trade their halves.
      {"https://www.tessaly.com/download/details.aspx?familyid=abc", false},
      {"https://www.tessaly.com/downloads/details.aspx?id=7", false},
      {"https://www.tessaly.com/en-us/search.aspx?q=details.aspx", false},
      {"https://download.tessaly.com/download/1/setup.exe", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(resolve::IsDetailsLink(c.link), c.details);
  }
}

TEST(SiteLinksTest, ConfirmationLinkFromTheLocation) {
  struct {
    const char* location;
    const char* confirmation;
  } cases[] = {
      {"https://tessaly.com/en-us/download/details.aspx?id=7",
       "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7"},
      {"https://www.tessaly.com/de-de/download/details.aspx?id=7",
       "https://www.tessaly.com/de-de/download/confirmation.aspx?id=7"},
      // Every occurrence of both, the query included.
      {"https://tessaly.com/a/details.aspx?back=//tessaly.com/b/details.aspx?id=1",
       "https://www.tessaly.com/a/confirmation.aspx?back=//www.tessaly.com/b/"
       "confirmation.aspx?id=1"},
      // Other hosts stay, also one that ends in the site's name or is written
      // in other case; a path in other case stays a details path.
      {"https://mirror.example.org/en-us/download/details.aspx?id=7",
       "https://mirror.example.org/en-us/download/confirmation.aspx?id=7"},
      {"https://nottessaly.com/en-us/details.aspx?id=7",
       "https://nottessaly.com/en-us/confirmation.aspx?id=7"},
      {"https://TESSALY.com/en-us/details.aspx?id=7",
       "https://TESSALY.com/en-us/confirmation.aspx?id=7"},
      {"https://tessaly.com/en-us/download/Details.aspx?id=7",
       "https://www.tessaly.com/en-us/download/Details.aspx?id=7"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_EQ(resolve::ConfirmationLinkFor(c.location), c.confirmation);
  }
}

// The segment begins at the first "/" at or after position 10, wherever the
// host name ends.
TEST(SiteLinksTest, LanguageSegment) {
  struct {
    const char* link;
    const char* segment;
  } cases[] = {
      {"https://www.tessaly.com/en-us/download/details.aspx?id=7", "en-us"},
      {"https://www.tessaly.com/DE-de/download/details.aspx?id=7", "DE-de"},
      {"https://www.tessaly.com/download/details.aspx?id=7", "download"},
      {"http://ab/cd/ef", "cd"},              // the host's "/" at position 10
      {"http://a/bc/de/f", "de"},             // a host that ends before it: the next segment
      {"https://www.tessaly.com/en-us", ""},  // no "/" after the segment
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(resolve::LanguageSegment(c.link), c.segment);
  }
}

TEST(SiteLinksTest, WithLanguageReplacesTheSegmentInExactCase) {
  struct {
    const char* link;
    const char* language;
    const char* written;
  } cases[] = {
      {"https://www.tessaly.com/de-de/download/confirmation.aspx?id=7", "en-US",
       "https://www.tessaly.com/en-US/download/confirmation.aspx?id=7"},
      // Every occurrence, the query included, but only in the segment's case.
      {"https://www.tessaly.com/de-de/c.aspx?back=/de-de/x&other=/DE-DE/y", "fr-fr",
       "https://www.tessaly.com/fr-fr/c.aspx?back=/fr-fr/x&other=/DE-DE/y"},
      // The language the link already has leaves it as it is.
      {"https://www.tessaly.com/en-us/download/confirmation.aspx?id=7", "en-us",
       "https://www.tessaly.com/en-us/download/confirmation.aspx?id=7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(resolve::WithLanguage(c.link, c.language), c.written);
  }
}

}  // namespace
