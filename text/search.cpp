// The substring search behind FindText, CountText and the replaces. It stays
// linear in the worst case, because the texts come from pages and hosts we do
// not control, and runs near memory speed on pages, where a needle's rarest
// bytes are rare. Neither memchr nor memmem is used: the 32-bit Windows C
// runtime has no memmem, and its memchr goes byte by byte.
//
// A search goes through these stages, each for the rest of one primitive's
// call once it is reached (the switching rules are under "Stage switching"):
//   1. One byte: per step of 64 positions, the needle's rarest byte (by the
//      byte ranks below), sixteen bytes at a time with SSE2, the baseline of
//      both builds; two steps at a time while that byte is absent.
//   2. Two bytes: the rarest byte and the rarest byte unlike it, once the
//      steps with candidates run dense in stage 1.
//   3. Three bytes: those two and the check byte, once they run dense again.
//   In each of these, a step that holds candidates has all three filter bytes
//   compared at its positions (CheckStep), and only the positions left are
//   compared with the whole needle.
//   4. Two-Way, byte by byte, linear and without a table, once the whole-
//      needle compares run dense.
// The ignore-case searches compare folded bytes the same way, without a
// folded copy of the text.
#include "text/search.h"

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

#if !defined(__SSE2__)
#error "the text primitives need SSE2 (build with -msse2)"
#endif

namespace text {
namespace internal {
namespace {

// ---- Bytes ----

bool IsUpperAscii(unsigned char c) { return static_cast<unsigned char>(c - 'A') < 26; }
bool IsAsciiLetter(unsigned char c) { return IsUpperAscii(static_cast<unsigned char>(c & 0xDF)); }

// A-Z to a-z; every other byte stays. Both sides of an ignore-case comparison
// go through this.
template <bool kIgnoreCase>
unsigned char Folded(unsigned char c) {
  return kIgnoreCase && IsUpperAscii(c) ? static_cast<unsigned char>(c + 0x20) : c;
}

// ---- Byte ranks ----

// How common a byte is in pages and addresses: higher is more common. Where
// the order came from was not recorded; it reads as written by hand (the
// digits stand in numeric order): the blank and the markup bytes, lower-case
// letters in about the order of English text, the line end, the digits,
// upper-case letters, then punctuation; bytes not listed (control bytes, 0x80
// and up) rank rarest of all. The byte counts of the fixture site's pages give
// much the same order. A rank that is off makes a search slower, never wrong.
constexpr std::array<uint8_t, 256> MakeByteRanks() {
  constexpr char kMostCommonFirst[] =
      " e\"t<>a=o/isnrlcdhupm.fg-ywb\n:vk_0123456789\tTSACIMPRDELNOBHWFGUKVYJXQZxjqz,;()&#'!?%"
      "@+*[]{}|\\^`~$\r";
  std::array<uint8_t, 256> ranks{};
  for (size_t i = 0; i + 1 < sizeof(kMostCommonFirst); ++i) {
    ranks[static_cast<unsigned char>(kMostCommonFirst[i])] = static_cast<uint8_t>(255 - i);
  }
  return ranks;
}
constexpr std::array<uint8_t, 256> kByteRanks = MakeByteRanks();

// ---- Sixteen bytes at a time (SSE2) ----

__m128i Load16(const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

__m128i Splat(unsigned char c) { return _mm_set1_epi8(static_cast<char>(c)); }

// A-Z to a-z in each byte lane: 'A'..'Z' are the only bytes that the shift
// moves to -128..-103.
__m128i FoldBlock(__m128i bytes) {
  const __m128i shifted = _mm_add_epi8(bytes, Splat(0x80 - 'A'));
  const __m128i upper = _mm_cmplt_epi8(shifted, Splat(0x80 + 26));
  return _mm_or_si128(bytes, _mm_and_si128(upper, Splat(0x20)));
}

uint32_t EqualMask(__m128i a, __m128i b) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}

uint32_t LowestBit(uint32_t bits) { return static_cast<uint32_t>(__builtin_ctz(bits)); }

// One byte of the needle as the filter compares it: in the ignore-case mode a
// letter is compared with bit 0x20 set on both sides, so that both cases pass.
struct FilterByte {
  unsigned char target;  // the byte, with 0x20 set for a letter in the ignore-case mode
  unsigned char lift;    // 0x20 for such a letter, else 0
};

template <bool kIgnoreCase>
FilterByte MakeFilterByte(unsigned char c) {
  const unsigned char lift = kIgnoreCase && IsAsciiLetter(c) ? 0x20 : 0;
  return {static_cast<unsigned char>(c | lift), lift};
}

// Lane i all ones where the filter byte matches at `at + i`.
template <bool kIgnoreCase>
__m128i FilterEqual(const char* at, __m128i target, __m128i lift) {
  __m128i bytes = Load16(at);
  if (kIgnoreCase) bytes = _mm_or_si128(bytes, lift);
  return _mm_cmpeq_epi8(bytes, target);
}

// Bit i set where the filter byte matches at `at + i`.
template <bool kIgnoreCase>
uint32_t FilterMask(const char* at, __m128i target, __m128i lift) {
  return static_cast<uint32_t>(_mm_movemask_epi8(FilterEqual<kIgnoreCase>(at, target, lift)));
}

// ---- Filter bytes and whole-needle compares ----

// The two rarest bytes of the needle, a pair of distinct bytes where it has
// them; a needle of one repeated byte is filtered on its ends.
void ChooseFilterBytes(Searcher* searcher) {
  const std::string_view needle = searcher->needle;
  size_t rarest = 0;
  for (size_t i = 1; i < needle.size(); ++i) {
    if (kByteRanks[static_cast<unsigned char>(needle[i])] <
        kByteRanks[static_cast<unsigned char>(needle[rarest])]) {
      rarest = i;
    }
  }
  size_t other = kNotFound;
  for (size_t i = 0; i < needle.size(); ++i) {
    if (needle[i] == needle[rarest]) continue;
    if (other == kNotFound || kByteRanks[static_cast<unsigned char>(needle[i])] <
                                  kByteRanks[static_cast<unsigned char>(needle[other])]) {
      other = i;
    }
  }
  searcher->first = rarest;
  searcher->second = other != kNotFound ? other : needle.size() - 1;
  const size_t last = needle.size() - 1;
  searcher->check = last != searcher->first && last != searcher->second ? last : 0;
}

// True when the m bytes at `at` equal the (folded) needle. A needle shorter
// than one block of sixteen is compared byte by byte.
template <bool kIgnoreCase>
bool SameBytes(const char* at, const char* needle, size_t m) {
  if (m < 16) {
    for (size_t i = 0; i < m; ++i) {
      if (Folded<kIgnoreCase>(static_cast<unsigned char>(at[i])) !=
          static_cast<unsigned char>(needle[i])) {
        return false;
      }
    }
    return true;
  }
  size_t i = 0;
  for (;;) {
    __m128i bytes = Load16(at + i);
    if (kIgnoreCase) bytes = FoldBlock(bytes);
    if (EqualMask(bytes, Load16(needle + i)) != 0xFFFF) return false;
    if (i + 16 == m) return true;
    // The last block may overlap the one before it.
    i = i + 32 <= m ? i + 16 : m - 16;
  }
}

// ---- Two-Way ----

// The critical factorization of the needle from its two maximal suffixes,
// then a left-to-right scan of the right part and a right-to-left scan of the
// left part at each window; a periodic needle remembers how much of its
// prefix the last shift kept, so that no text byte is compared more than
// twice.

// Start of the maximal suffix of the needle under the byte order (or its
// reverse), minus one, and that suffix's period.
size_t MaximalSuffix(std::string_view needle, bool reversed, size_t* period) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(needle.data());
  size_t max_suffix = kNotFound;  // one before the start; -1 wraps by design
  size_t j = 0;
  size_t k = 1;
  size_t p = 1;
  while (j + k < needle.size()) {
    const unsigned char a = x[j + k];
    const unsigned char b = x[max_suffix + k];
    if (reversed ? b < a : a < b) {
      j += k;
      k = 1;
      p = j - max_suffix;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      max_suffix = j++;
      k = p = 1;
    }
  }
  *period = p;
  return max_suffix;
}

void PlanTwoWay(Searcher* searcher) {
  const std::string_view needle = searcher->needle;
  size_t period = 0;
  size_t period_reversed = 0;
  const size_t suffix = MaximalSuffix(needle, false, &period);
  const size_t suffix_reversed = MaximalSuffix(needle, true, &period_reversed);
  if (suffix_reversed + 1 < suffix + 1) {
    searcher->critical = suffix + 1;
    searcher->period = period;
  } else {
    searcher->critical = suffix_reversed + 1;
    searcher->period = period_reversed;
  }
  searcher->periodic =
      searcher->critical + searcher->period <= needle.size() &&
      std::memcmp(needle.data(), needle.data() + searcher->period, searcher->critical) == 0;
  searcher->planned = true;
}

template <bool kIgnoreCase>
size_t FindTwoWay(Searcher* searcher, std::string_view haystack, size_t from) {
  if (!searcher->planned) PlanTwoWay(searcher);
  const unsigned char* x = reinterpret_cast<const unsigned char*>(searcher->needle.data());
  const unsigned char* y = reinterpret_cast<const unsigned char*>(haystack.data());
  const size_t m = searcher->needle.size();
  const size_t n = haystack.size();
  const size_t suffix = searcher->critical;
  size_t j = from;
  if (searcher->periodic) {
    // The left part's prefix already seen after a period shift is not compared again.
    size_t memory = 0;
    while (j + m <= n) {
      size_t i = suffix > memory ? suffix : memory;
      while (i < m && x[i] == Folded<kIgnoreCase>(y[i + j])) ++i;
      if (i < m) {
        j += i - suffix + 1;
        memory = 0;
        continue;
      }
      i = suffix - 1;
      while (memory < i + 1 && x[i] == Folded<kIgnoreCase>(y[i + j])) --i;
      if (i + 1 < memory + 1) return j;
      j += searcher->period;
      memory = m - searcher->period;
    }
    return kNotFound;
  }
  const size_t shift = (suffix > m - suffix ? suffix : m - suffix) + 1;
  while (j + m <= n) {
    size_t i = suffix;
    while (i < m && x[i] == Folded<kIgnoreCase>(y[i + j])) ++i;
    if (i < m) {
      j += i - suffix + 1;
      continue;
    }
    i = suffix - 1;
    while (i != kNotFound && x[i] == Folded<kIgnoreCase>(y[i + j])) --i;
    if (i == kNotFound) return j;
    j += shift;
  }
  return kNotFound;
}

// ---- Stage switching ----
//
// The rules by which FindFiltered and CompareCandidates below move a search
// on. Where their values came from was not recorded when the search was
// written; each has since been varied alone and timed with bench/text_bench
// (1 MiB texts, the fastest of 25 runs per shape, against the values below),
// the work rate on dense texts added to it for that, and the findings stand
// with each value. They are speed rules only: every stage finds the same
// matches.

// Stages 1 and 2 go on while at most one in kHitStepShare of their steps of 64
// positions holds candidates, plus kHitStepAllowance steps, counted over the
// whole call; then the next stage. Measured: a share of 4 (staying longer)
// ran the finds of the 15- and 24-byte "<"-led markers 1.6 to 1.7 times
// slower; moving on at once ran the counts and the replaces 1.2 to 1.3 times
// slower; 16 was within a few percent of 8. The allowance only spares a short
// search the switch: 2 or 32 were within a few percent of 8 on every shape.
constexpr size_t kHitStepShare = 8;
constexpr size_t kHitStepAllowance = 8;

// Whole-needle compares may cost one unit per candidate and per further block
// of sixteen compared, kWorkAllowance units plus one per kBytesPerWorkUnit
// bytes scanned; past that the search turns to Two-Way. Measured: the
// allowance does not matter (16 or 256 within a few percent of 64 on every
// shape). The rate does: on texts whose every 16 to 64 bytes hold the three
// filter bytes of a needle but not the needle, one unit per 4 bytes kept the
// filter and ran 2 to 3 times faster than the Two-Way that one per 8 turns
// to, and one per 32 sent candidates 32 bytes apart to Two-Way, 3 times
// slower. Two-Way is the bound for the densest texts (a candidate at every
// other position), not the faster search where the filter holds; the rate
// stays as it was found, a retuning being a change of its own.
constexpr size_t kWorkAllowance = 64;
constexpr size_t kBytesPerWorkUnit = 8;

// ---- The filtered stages ----

// One filtered search under way.
struct FilterScan {
  Searcher* searcher;
  std::string_view haystack;
  size_t from;
  size_t last;   // the last position a match can start at
  FilterByte a;  // at searcher->first
  FilterByte b;  // at searcher->second
  FilterByte c;  // at searcher->check
  size_t work;
  size_t found;
};

template <bool kIgnoreCase, int kFilterBytes>
size_t FindFiltered(Searcher* searcher, std::string_view haystack, size_t from);

// Bit i set where both filter bytes and the check byte match for position
// base + i, i < 16.
template <bool kIgnoreCase>
uint32_t PairMask(const FilterScan& scan, size_t base) {
  const char* const h = scan.haystack.data();
  const Searcher& searcher = *scan.searcher;
  return FilterMask<kIgnoreCase>(h + base + searcher.first, Splat(scan.a.target),
                                 Splat(scan.a.lift)) &
         FilterMask<kIgnoreCase>(h + base + searcher.second, Splat(scan.b.target),
                                 Splat(scan.b.lift)) &
         FilterMask<kIgnoreCase>(h + base + searcher.check, Splat(scan.c.target),
                                 Splat(scan.c.lift));
}

// Compares the needle whole at each position base + i for the bits i of
// `bits`. True when the search is over, with scan->found the match or what
// Two-Way found once the compares ran dense.
template <bool kIgnoreCase>
bool CompareCandidates(FilterScan* scan, size_t base, uint32_t bits) {
  const Searcher& searcher = *scan->searcher;
  const size_t m = searcher.needle.size();
  while (bits != 0) {
    const size_t at = base + LowestBit(bits);
    if (SameBytes<kIgnoreCase>(scan->haystack.data() + at, searcher.needle.data(), m)) {
      scan->found = at;
      return true;
    }
    scan->work += m <= 16 ? 1 : 1 + (m - 1) / 16;
    if (scan->work > kWorkAllowance + (at - scan->from) / kBytesPerWorkUnit) {
      scan->searcher->stage = SearchStage::kTwoWay;
      scan->found = FindTwoWay<kIgnoreCase>(scan->searcher, scan->haystack, at);
      return true;
    }
    bits &= bits - 1;
  }
  return false;
}

// The sixteen positions from `base` on that `allowed` names. Kept out of line
// (as CheckStep), so that the scanning loops hold nothing for it.
template <bool kIgnoreCase>
__attribute__((noinline)) bool CheckBlock(FilterScan* scan, size_t base, uint32_t allowed) {
  const uint32_t bits = allowed & PairMask<kIgnoreCase>(*scan, base);
  return bits != 0 && CompareCandidates<kIgnoreCase>(scan, base, bits);
}

// The 64 positions from `base` on.
template <bool kIgnoreCase>
__attribute__((noinline)) bool CheckStep(FilterScan* scan, size_t base) {
  const uint32_t low = PairMask<kIgnoreCase>(*scan, base) | PairMask<kIgnoreCase>(*scan, base + 16)
                                                                << 16;
  const uint32_t high =
      PairMask<kIgnoreCase>(*scan, base + 32) | PairMask<kIgnoreCase>(*scan, base + 48) << 16;
  return (low != 0 && CompareCandidates<kIgnoreCase>(scan, base, low)) ||
         (high != 0 && CompareCandidates<kIgnoreCase>(scan, base + 32, high));
}

// Whether the kPositions positions from `at` on hold a candidate, by the
// first kFilterBytes of the three filter bytes. A step is 64 positions: four
// blocks of sixteen decided by one mask and one branch, whose candidates
// CheckStep holds in two 32-bit masks. The first filter bytes of
// these positions are 16-byte aligned.
template <bool kIgnoreCase, int kFilterBytes, size_t kPositions>
bool StepHasCandidates(const char* at, const size_t* offsets, const __m128i* targets,
                       const __m128i* lifts) {
  __m128i any = _mm_setzero_si128();
  for (size_t k = 0; k < kPositions; k += 16) {
    __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at + offsets[0] + k));
    if (kIgnoreCase) bytes = _mm_or_si128(bytes, lifts[0]);
    __m128i equal = _mm_cmpeq_epi8(bytes, targets[0]);
    for (int f = 1; f < kFilterBytes; ++f) {
      bytes = Load16(at + offsets[f] + k);
      if (kIgnoreCase) bytes = _mm_or_si128(bytes, lifts[f]);
      equal = _mm_and_si128(equal, _mm_cmpeq_epi8(bytes, targets[f]));
    }
    any = _mm_or_si128(any, equal);
  }
  return _mm_movemask_epi8(any) != 0;
}

// The filtered search in the stage that compares kFilterBytes bytes per step.
// Steps that hold candidates go on to CheckStep, which compares all three
// filter bytes and then the whole needle.
template <bool kIgnoreCase, int kFilterBytes>
size_t FindFiltered(Searcher* searcher, std::string_view haystack, size_t from) {
  const char* const h = haystack.data();
  const char* const needle = searcher->needle.data();
  FilterScan scan{searcher,
                  haystack,
                  from,
                  haystack.size() - searcher->needle.size(),
                  MakeFilterByte<kIgnoreCase>(static_cast<unsigned char>(needle[searcher->first])),
                  MakeFilterByte<kIgnoreCase>(static_cast<unsigned char>(needle[searcher->second])),
                  MakeFilterByte<kIgnoreCase>(static_cast<unsigned char>(needle[searcher->check])),
                  0,
                  kNotFound};
  const size_t last = scan.last;
  size_t p = from;

  // Every load stays inside the text: the needle still fits behind the last
  // position compared.
  if (p + 63 + 16 <= last) {
    // The positions up to the first whose first filter byte is 16-byte aligned.
    const size_t misaligned = reinterpret_cast<uintptr_t>(h + p + searcher->first) & 15;
    if (misaligned != 0) {
      if (CheckBlock<kIgnoreCase>(&scan, p, 0xFFFFu >> misaligned)) return scan.found;
      p += 16 - misaligned;
    }
    const __m128i targets[3] = {Splat(scan.a.target), Splat(scan.b.target), Splat(scan.c.target)};
    const __m128i lifts[3] = {Splat(scan.a.lift), Splat(scan.b.lift), Splat(scan.c.lift)};
    const size_t offsets[3] = {searcher->first, searcher->second, searcher->check};
    const size_t began = p;
    size_t hit_steps = 0;
    bool over = false;
    for (; p + 63 <= last; p += 64) {
      if (kFilterBytes == 1) {
        // Two steps at a time while the rare byte is nowhere in them: without
        // it, the finds of a needle whose rarest byte the text lacks ran 1.2
        // to 1.3 times slower (bench/text_bench, as for the values above).
        while (p + 127 <= last &&
               !StepHasCandidates<kIgnoreCase, 1, 128>(h + p, offsets, targets, lifts)) {
          p += 128;
        }
        if (p + 63 > last) break;
      }
      if (!StepHasCandidates<kIgnoreCase, kFilterBytes, 64>(h + p, offsets, targets, lifts)) {
        continue;
      }
      ++hit_steps;
      if (kFilterBytes < 3 &&
          searcher->hit_steps + hit_steps >
              kHitStepAllowance + (searcher->stage_scanned + p - began) / (64 * kHitStepShare)) {
        // Too many steps with candidates: the next stage, which compares one
        // byte more per step, from here on.
        searcher->stage = static_cast<SearchStage>(kFilterBytes);
        searcher->hit_steps = 0;
        searcher->stage_scanned = 0;
        constexpr int kNextFilterBytes = kFilterBytes < 3 ? kFilterBytes + 1 : 3;
        return FindFiltered<kIgnoreCase, kNextFilterBytes>(searcher, haystack, p);
      }
      if (CheckStep<kIgnoreCase>(&scan, p)) {
        over = true;
        break;
      }
    }
    searcher->hit_steps += hit_steps;
    searcher->stage_scanned += p - began;
    if (over) return scan.found;
  }
  for (; p + 15 <= last; p += 16) {
    if (CheckBlock<kIgnoreCase>(&scan, p, 0xFFFF)) return scan.found;
  }
  if (p > last) return kNotFound;
  if (last >= 15) {
    // The last sixteen positions, without those already seen.
    const size_t base = last - 15;
    if (CheckBlock<kIgnoreCase>(&scan, base, 0xFFFFu << (p - base))) return scan.found;
    return kNotFound;
  }
  // A text too short for a block of sixteen positions.
  const size_t m = searcher->needle.size();
  for (; p <= last; ++p) {
    if (SameBytes<kIgnoreCase>(h + p, needle, m)) return p;
  }
  return kNotFound;
}

template <bool kIgnoreCase>
size_t FindWith(Searcher* searcher, std::string_view haystack, size_t from) {
  switch (searcher->stage) {
    case SearchStage::kOneByte:
      return FindFiltered<kIgnoreCase, 1>(searcher, haystack, from);
    case SearchStage::kTwoBytes:
      return FindFiltered<kIgnoreCase, 2>(searcher, haystack, from);
    case SearchStage::kThreeBytes:
      return FindFiltered<kIgnoreCase, 3>(searcher, haystack, from);
    case SearchStage::kTwoWay:
      break;
  }
  return FindTwoWay<kIgnoreCase>(searcher, haystack, from);
}

}  // namespace

void PrepareSearcher(std::string_view needle, CaseMode mode, Searcher* searcher) {
  searcher->ignore_case = mode == CaseMode::kIgnoreAscii;
  searcher->needle = needle;
  if (searcher->ignore_case) {
    searcher->folded.assign(needle);
    for (char& c : searcher->folded) {
      c = static_cast<char>(Folded<true>(static_cast<unsigned char>(c)));
    }
    searcher->needle = searcher->folded;
  }
  ChooseFilterBytes(searcher);
}

size_t FindFrom(Searcher* searcher, std::string_view haystack, size_t from) {
  if (from >= haystack.size() || haystack.size() - from < searcher->needle.size()) return kNotFound;
  if (searcher->ignore_case) return FindWith<true>(searcher, haystack, from);
  return FindWith<false>(searcher, haystack, from);
}

// ---- Copying while searching ----

namespace {

void Store16(char* at, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes); }

// The rest of the copy, from `done` on, once the search needs no more of it.
void CopyRest(std::string_view source, size_t done, char* destination) {
  if (done < source.size())
    std::memcpy(destination + done, source.data() + done, source.size() - done);
}

}  // namespace

size_t CopyFinding(Searcher* searcher, std::string_view source, char* destination) {
  const size_t n = source.size();
  const size_t m = searcher->needle.size();
  if (searcher->ignore_case || n < m) {
    CopyRest(source, 0, destination);
    return FindFrom(searcher, source, 0);
  }
  const char* const s = source.data();
  const char* const needle = searcher->needle.data();
  const size_t rare_at = searcher->first;
  const __m128i rare = Splat(static_cast<unsigned char>(needle[rare_at]));
  const size_t last = n - m;  // the last position a match can start at
  size_t work = 0;
  // Every byte before `block` is copied, and every position whose rare byte
  // lies before it was compared where that byte matched.
  size_t block = 0;
  for (; block + 64 <= n; block += 64) {
    const __m128i b0 = Load16(s + block);
    const __m128i b1 = Load16(s + block + 16);
    const __m128i b2 = Load16(s + block + 32);
    const __m128i b3 = Load16(s + block + 48);
    Store16(destination + block, b0);
    Store16(destination + block + 16, b1);
    Store16(destination + block + 32, b2);
    Store16(destination + block + 48, b3);
    const __m128i e0 = _mm_cmpeq_epi8(b0, rare);
    const __m128i e1 = _mm_cmpeq_epi8(b1, rare);
    const __m128i e2 = _mm_cmpeq_epi8(b2, rare);
    const __m128i e3 = _mm_cmpeq_epi8(b3, rare);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(e0, e1), _mm_or_si128(e2, e3))) == 0) continue;
    uint64_t bits = static_cast<uint64_t>(_mm_movemask_epi8(e0)) |
                    static_cast<uint64_t>(_mm_movemask_epi8(e1)) << 16 |
                    static_cast<uint64_t>(_mm_movemask_epi8(e2)) << 32 |
                    static_cast<uint64_t>(_mm_movemask_epi8(e3)) << 48;
    for (; bits != 0; bits &= bits - 1) {
      const size_t rare_byte = block + static_cast<size_t>(__builtin_ctzll(bits));
      if (rare_byte < rare_at) continue;
      const size_t at = rare_byte - rare_at;
      if (at > last) {
        // This candidate and every later one start too late for the needle.
        CopyRest(source, block + 64, destination);
        return kNotFound;
      }
      if (SameBytes<false>(s + at, needle, m)) {
        CopyRest(source, block + 64, destination);
        return at;
      }
      work += m <= 16 ? 1 : 1 + (m - 1) / 16;
      if (work > kWorkAllowance + block / kBytesPerWorkUnit) {
        // The compares run dense: the staged search goes on behind this one.
        CopyRest(source, block + 64, destination);
        return FindFrom(searcher, source, at + 1);
      }
    }
  }
  // Fewer than 64 bytes are left; no position whose rare byte lies before
  // them holds a match.
  CopyRest(source, block, destination);
  return FindFrom(searcher, source, block > rare_at ? block - rare_at : 0);
}

}  // namespace internal
}  // namespace text
