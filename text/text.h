// Text primitives. Every other part of the plug-in builds its texts with
// these, so their edge rules are part of the plug-in's behaviour.
//
// Texts are single-byte; a null C string counts as empty (see TextOf).
// Positions are 1-based. Comparisons are byte-exact and case-sensitive unless
// a function says otherwise. Every primitive is linear in the length of its
// input.
#ifndef TESSALY_TEXT_TEXT_H
#define TESSALY_TEXT_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// A view of a C string; null gives the empty text.
std::string_view TextOf(const char* c_string);

// 1-based position of the first occurrence of `find` that begins at or after
// position `start`; 0 when there is none. A start below 1 counts as 1; a start
// beyond the last byte yields 0; an empty text or an empty find yields 0.
int64_t FindText(std::string_view text, std::string_view find, int64_t start = 1);

// Number of occurrences of `find`, found left to right without overlap (the
// scan resumes behind each match). An empty text or find yields 0.
int64_t CountText(std::string_view text, std::string_view find);

// At most `length` bytes of `text` from position `start` on. A start below 1
// counts as 1; a start beyond the end or a length below 1 yields "".
std::string MidText(std::string_view text, int64_t start, int64_t length);

// Copy in which the bytes 0x41-0x5A and 0xC0-0xDE get 0x20 added; every other
// byte stays (0xDF and 0xFF among them).
std::string LowerText(std::string_view text);

// Copy in which only A-Z get 0x20 added: the case rule of the protocols'
// tokens (URL schemes and hosts, HTTP header names, cookie attributes).
std::string LowerAscii(std::string_view text);

enum class CaseMode {
  kExact = 0,       // every byte compared exactly
  kIgnoreAscii = 1  // A-Z and a-z equal, all other bytes exact
};

// Copy in which every occurrence of `find` is replaced by `replacement`, found
// left to right without overlap; inserted replacements are never searched
// again. An empty find, or no occurrence, gives the text unchanged.
std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        CaseMode mode);

// ReplaceText on the text itself: the same result in *text, without a second
// copy of it where `replacement` is no longer than `find`. Neither `find` nor
// `replacement` may point into *text. A null text is ignored.
void ReplaceTextInPlace(std::string* text, std::string_view find, std::string_view replacement,
                        CaseMode mode);

// ReplaceTextInPlace on the *size bytes at `text`, for a replacement no
// longer than `find`, so that the text can only shrink, and then whether
// FindText would find `find_after` in the text it leaves: in one pass, the
// search following the replaced text window by window. *size becomes the
// replaced text's size; the bytes behind it are left as they were. A
// replacement longer than a non-empty find, or a null text or size, changes
// nothing and yields false; an empty find_after yields false.
bool ShortenTextFindingText(char* text, size_t* size, std::string_view find,
                            std::string_view replacement, CaseMode mode,
                            std::string_view find_after);

// Copies `text` into `destination`, which holds text.size() bytes and does
// not overlap it, and returns FindText(text, find), in the same pass: each
// byte is compared as it is copied. An empty find copies and yields 0.
int64_t CopyFindingText(std::string_view text, char* destination, std::string_view find);

// Everything up to and including the last "/" or "\". A leading double quote
// is dropped and the search for separators stops at the first "|". No
// separator yields "".
std::string PathPart(std::string_view path);

// The bytes after the last "/" or "\" (a leading double quote dropped), up to
// the next double quote or the end.
std::string FilePart(std::string_view path);

// Signed 64-bit value of a number text: blanks and tabs skipped, an optional
// "-" or "+", then "$" and hexadecimal digits, "%" and binary digits, or
// decimal digits. Reading stops at the first byte that is no digit of the
// base; no digits give 0. Overflow wraps around in 64 bits. A caller that keeps
// fewer bits takes the low ones.
int64_t ParseNumber(std::string_view text);

// The low 32 bits of a value, read as signed: what a caller keeps of a
// ParseNumber or CountText result that it holds as a 32-bit integer.
int32_t LowBits32(int64_t value);

// Decimal text of a signed value: "-" before a negative value, no "+", no
// leading zeros, no grouping; 0 gives "0".
std::string FormatNumber(int64_t value);

// A text of n blanks (n below 0 counts as 0). Its data() is a writable buffer
// of n bytes plus the NUL, for a library that writes a NUL-terminated text
// into it; TakeCString then gives that text.
std::string Spaces(int64_t n);

// Number of bytes before the first NUL; 0 for null.
int64_t TextLength(const char* c_string);

// Cuts `buffer` back to the NUL-terminated text a library wrote into it.
void TakeCString(std::string* buffer);

// Copies the bytes of `text` into `buffer` until its end or until n bytes are
// copied, writes a NUL behind them and returns the number copied. The buffer
// must have room for n + 1 bytes; n below 0 counts as 0.
int64_t CopyToBuffer(char* buffer, std::string_view text, int64_t n);

// Copy in which every byte is written as "%" and two upper-case hexadecimal
// digits, except A-Z, a-z, 0-9 and the twenty characters ! # $ & ' ( ) * + , -
// . / : ; = ? @ _ ~, which stay. The percent sign and the blank are escaped
// too; bytes from 0x80 up each get their own escape.
std::string UrlEncode(std::string_view text);

}  // namespace text

#endif  // TESSALY_TEXT_TEXT_H
