// Synthetic inputs for the benchmarks, shaped like the site's pages: HTML
// with a "<" about every 24 bytes and a double quote about every 18.
#ifndef TESSALY_BENCH_PAGES_H
#define TESSALY_BENCH_PAGES_H

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// The start marker of the details page's Additional Information section: the
// "<"-led markers of the search figures are its first 4, 12, 15, 24 and 48
// bytes.
inline constexpr std::string_view kInfoStartMarker =
    "<ul class=\"htmldetails\" bi:cmpnm=\"Additional Information\">";

// A 24-byte needle whose first byte the pages never contain.
inline constexpr std::string_view kRareLedNeedle = "%tessaly-download-token%";

// The two markers the count figures look for, 15 and 21 bytes.
inline constexpr std::string_view kFileMarker = "file-name-view1";
inline constexpr std::string_view kItemMarker = "<td class=\"file-name\"";

inline constexpr std::string_view kSelectedAttribute = " selected=\"selected\"";

// `size` bytes of HTML lines without any of the markers above.
std::string FillerHtml(size_t size);

// FillerHtml of `size` bytes with `insert` placed after every `every` bytes
// of filler (the result is longer than `size` by the inserts).
std::string FillerWithEvery(size_t size, std::string_view insert, size_t every);

// A details page of about `size` bytes: the language list (en-us selected,
// de-de, fr-fr) and the Additional Information section near the top, then
// filler with a " selected=\"selected\"" every 2 KiB.
std::string DetailsPage(size_t size);

// A confirmation page of about `size` bytes with one file near its end.
std::string ConfirmationPage(size_t size);

// `size` bytes of address text: mostly characters that stay in a URL, with
// blanks, quotes, brackets and bytes from 0x80 up among them.
std::string MixedAddressBytes(size_t size);

}  // namespace bench

#endif  // TESSALY_BENCH_PAGES_H
