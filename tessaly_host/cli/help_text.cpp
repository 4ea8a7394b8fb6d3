/*
 * Keeps the tool's help prose as data and turns what one help shows into wrapped plain text. The
 * prose sits in two tables, one of sections and one of manual paragraphs, each built on first use
 * and shared by reference afterwards. HelpFooter walks the sections in table order, picks those
 * that list the asked name and has PlainSection lay them out, which breaks paragraphs and list
 * rows through Wrapped. A block's row list decides its form: empty for a paragraph, filled for a
 * two-column list.
 */
#include "tessaly_host/cli/help_text.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "tessaly_host/kit/strings.h"

namespace hostcli {

namespace {

// Counted in bytes and with the indent or term in front, since Wrapped compares the whole line
// with it. A full line leaves the last column of an 80-column terminal free.
constexpr size_t kWidth = 79;  // of the plain-text help

// `text` broken into lines of at most kWidth bytes at blanks (a longer word
// gets a line of its own), the first line after `first`, the others after
// `rest`; each line ends with a line end.
std::string Wrapped(const std::string& text, const std::string& first, const std::string& rest) {
  std::string out;
  // The prefix is part of the line from the start and uses up width: behind a 16-byte prefix, 63
  // bytes are left for words.
  std::string line = first;
  bool line_has_word = false;
  for (const std::string_view word : SplitAt(text, ' ')) {
    // Skipping empty pieces makes a run of blanks in the text count as one.
    if (word.empty()) continue;
    // The 1 is the blank that would join the word. With 70 bytes on the line a word of 8 still
    // fits (70 + 1 + 8 = 79), one of 9 starts a new line. Testing line_has_word lets a first word
    // through at any length; without it, a word that is too long would push out a line holding
    // nothing but the prefix.
    if (line_has_word && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = rest;
      line_has_word = false;
    }
    line += line_has_word ? " " : "";
    line += word;
    line_has_word = true;
  }
  // The last line is still open here and is closed in every case, so a text without words gives
  // one line that holds just `first`.
  return out + line + "\n";
}

// A section as plain text: its title, its paragraphs (a blank line between
// two), its lists in two columns, further in when a paragraph leads them.
std::string PlainSection(const HelpSection& section) {
  const std::string indent = section.title.empty() ? "" : "  ";
  bool has_paragraph = false;
  // The whole section is looked at before anything is laid out, because one paragraph anywhere,
  // even after a list, moves all its lists in. Forms, with paragraphs, sets its rows in by 4
  // blanks; Exit status, a bare list, by 2.
  for (const HelpBlock& block : section.blocks) has_paragraph |= block.rows.empty();
  const std::string row_indent = indent + (has_paragraph ? "  " : "");
  std::string out = section.title.empty() ? "" : section.title + ":\n";
  bool after_paragraph = false;
  for (const HelpBlock& block : section.blocks) {
    if (block.rows.empty()) {
      // The blank line goes only between two paragraphs that touch. A list follows its lead
      // directly, as the statuses follow "Its exit status:" in Check, and a paragraph behind a
      // list follows it just as closely.
      out += (after_paragraph ? "\n" : "") + Wrapped(block.text, indent, indent);
      after_paragraph = true;
      continue;
    }
    // From here on only the rows count: the `text` of a block that has rows is not printed.
    after_paragraph = false;
    // Measured for each list on its own, so a long term widens only the list it stands in.
    size_t term_width = 0;
    for (const HelpRow& row : block.rows) term_width = std::max(term_width, row.term.size());
    // Where the texts of this list start: indent, longest term and a gap of 3. In Forms that is 4
    // + 9 ("check box") + 3 = 16 blanks. A term close to kWidth would push the column past the
    // width and leave each word of its text alone on a line, so a section shown in a footer needs
    // short terms.
    const std::string column(row_indent.size() + term_width + 3, ' ');
    for (const HelpRow& row : block.rows) {
      const std::string term = row_indent + row.term;
      // Pads the term up to the column: "select" makes 10 bytes with its indent and gets 6 blanks.
      // The difference cannot fall below 3, as term_width is the longest term of the list, so the
      // unsigned subtraction does not wrap around.
      out += Wrapped(row.text, term + std::string(column.size() - term.size(), ' '), column);
    }
  }
  return out;
}

}  // namespace

// The `extern` declaration in help_text.h gives this external linkage; without it, a const array
// at namespace scope would be private to this file.
const char kManualSummary[] = "drive the tessaly_com plug-in from the command line";

// Adjacent literals are joined with nothing between them, here and in the tables below. A piece
// that ends between two words must bring the blank itself, or the words run together.
const char kManualOptionsLead[] =
    "Each subcommand takes only the options that apply to it. Options written before the "
    "subcommand count as written right behind it.";

const std::vector<HelpBlock>& ManualDescription() {
  // Built on the first call, not at program start, so it does not depend on the order in which
  // files initialise their globals. The reference handed out stays valid until the program ends.
  // The empty row list in each entry marks it as a paragraph.
  static const std::vector<HelpBlock> description = {
      {"It loads the plug-in module, hands it every host function and service, and shows what "
       "comes back. Pages come from the bundled fixture site, from another one (--site), or "
       "from the network (--http).",
       {}},
      {"The plug-in module, the two add-on libraries and the bundled site are found relative to "
       "the program's own file: beside it or in ../lib/tessaly-host, and in "
       "../share/tessaly-host/site.",
       {}},
  };
  return description;
}

// The order here is the order in the help. The third member of an entry names the helps that show
// it, and {""} is not the same as {}: the first holds one empty name, the tool's own help, while
// the second matches nothing, as in Environment, Files and Examples. For "check" this gives Check
// and then Forms; for "about" just Exit status.
const std::vector<HelpSection>& HelpSections() {
  // Exit statuses are explained twice, in Check and in Exit status, and status 4 stands in both.
  // They are prose, tied to no constant, so a change in behaviour has to be carried into each
  // place by hand. The opening note alone sets in_manual to false.
  static const std::vector<HelpSection> sections = {
      {"",
       {{"Run 'tessaly-host help SUBCOMMAND' or 'tessaly-host SUBCOMMAND --help' for the options "
         "of one subcommand.",
         {}}},
       {""},
       false},
      {"Output",
       {{"Standard output carries only the result lines the host receives, one a line, or with "
         "--json one JSON object per link. Everything else goes to standard error: the "
         "registration line, the log and the fetches (--verbose), forms and their prompts, "
         "message boxes, notes and errors.",
         {}},
        {"With --json each object holds link, position, resolved, may_pass, results, log, "
         "message_boxes, forms, fetches (url, status, bytes, location, tries, may_pass, and error "
         "and failure when no page came) and, for a link that gave no file, note.",
         {}}},
       {"", "resolve", "complete"}},
      {"Diagnosis",
       {{"diagnose runs each link's request as resolve does and then writes on standard output, "
         "for each page fetched (the first the details page, the others confirmation pages), "
         "each marker the plug-in looks for there, in the order of the request, with its state:",
         {}},
        {"",
         {{"found",
           "its line and column, how often it occurs, the next places; whether it stands inside "
           "an HTML comment; for the end of a cut, the text cut out"},
          {"missing",
           "the request needs it and the page lacks it: the nearest near-miss (line, column), "
           "the longest beginning of the marker that the page holds with the page's next bytes "
           "beside the marker's rest, or the window of the page with the fewest edits to the "
           "marker where that keeps more of it, with its edits; and for a marker that begins "
           "with a tag the page's tag of that name most like it"},
          {"absent", "not there, as a page that works has it"},
          {"not-looked-for", "the request ended before it, or took the other way"}}},
        {"A marker is looked for as its searcher takes it: exactly, the selection attribute in "
         "any letter case, the end of a cut behind its start. A list pattern's field with a "
         "place-holder (%dlnk%, %fsize%) is found where its text before the place-holder stands "
         "and its text behind it follows on the same line.",
         {}},
        {"Then come the result lines, the warnings, and one last line per link: the link, where "
         "the request stopped and why. With --json, one JSON object per link instead: link, "
         "position, resolved, results, pages (page, url, status, bytes, location, markers: "
         "name, text, serves, state, note, count, first, also_at, in_comment, cut, near_miss, "
         "same_tag), warnings and stop. A near_miss has line, column, held, page_next, "
         "marker_rest, edits and window: edits 0 and window null for the longest beginning, "
         "else the window's edits and its bytes.",
         {}}},
       {"diagnose"}},
      {"Check",
       {{"check runs each link twice, in a plug-in of its own each time, with the same options "
         "and answers: against the recording given with --against (the manifest of a fixture "
         "site, as resolve's --record writes one, or a browser's capture) and against the pages "
         "given (the bundled site, --site, or --http), each request read as diagnose reads it. "
         "Without LINK, every details-page "
         "link of the recording is checked. It writes on standard output one line for each "
         "change, behind the link: whether the link resolves and where it stops, its result "
         "lines by file name, the pages fetched, each marker's state, count, and whether it "
         "stands inside an HTML comment, the languages a details page offers, whether it offers "
         "English only, and how many files a confirmation page lists. A marker's line that "
         "moves, and a count that moves with the languages or files it makes, change nothing "
         "the request does: they are shown with --verbose only. A link without a change writes "
         "no line.",
         {}},
        {"With --json, one JSON object per link instead: link, resolved_before, resolved_after, "
         "and changes, each with kind (outcome, result, page, state, count, comment, line, "
         "languages, english_only, files), page (details, confirmation, confirmation 2, ...; "
         "null for the link's own), marker (the marker's name, for state, count, comment and "
         "line) or value (stop, a file's name, url, languages, english_only, files), before and "
         "after (as text; null for nothing).",
         {}},
        {"Its exit status:", {}},
        {"",
         {{"0", "nothing changed"},
          {"4", "something changed, and every link resolves as it did against the recording"},
          {"1",
           "a link that resolved against the recording no longer does: its line names the "
           "marker, as diagnose's stop line does; or the run failed (the plug-in did not load, "
           "standard output or the cookies could not be written)"},
          {"3",
           "a link gave no file only because a fetch failed in a way that may pass later: try "
           "again later, or with --retry"},
          {"2",
           "a usage error, or the recording, the site or another file given does not read: "
           "nothing was checked"}}}},
       {"check"}},
      {"Forms",
       {{"Forms are answered one line per named control, in the order asked, from standard "
         "input or from --answers FILE:",
         {}},
        {"",
         {{"check box", "0 or 1"},
          {"select", "the number shown before the item"},
          {"edit box", "the text; - for an empty text"}}},
        {"An empty line keeps the value the form shows; an answer that does not fit is asked "
         "again (and takes the next line). The end of the answers (end of file, Ctrl-D) cancels "
         "the form. An answers file holds these lines for every form of the run, one after the "
         "other.",
         {}}},
       {"", "resolve", "diagnose", "check", "complete", "options"}},
      {"Exit status",
       {{"",
         {{"0",
           "every link gave at least one file link (options: the form was answered; about: "
           "shown)"},
          {"1",
           "a link gave none, and no fetch that may pass explains it (not found, nothing "
           "listed, HTTP 403 or 404, a certificate refused, a cancelled form), a file named on "
           "the command line could not be read or parsed, or standard output, a file, the "
           "options or the cookies could not be written; one line on standard error for each"},
          {"2", "a usage error, found before anything is loaded or written"},
          {"3",
           "some link gave none only because a fetch failed in a way that may pass later (no "
           "connection, a name not found, a timeout, HTTP 408, 429 or 5xx), and no link is "
           "dead: try again later, or with --retry"},
          {"4",
           "check: the pages changed, and every link still resolves as it did against the "
           "recording"}}}},
       {"", "resolve", "diagnose", "complete", "options", "about"}},
      {"Environment",
       {{"",
         {{"http_proxy, https_proxy, all_proxy, no_proxy",
           "with --http and no --proxy: the proxy for http: addresses, for https: addresses, "
           "for any, and the hosts reached without one (comma-separated)"},
          {"SSL_CERT_FILE, SSL_CERT_DIR",
           "with --http and no --cacert: the certificates to trust, a PEM file and a folder of "
           "hashed certificates, instead of the library's own"},
          {"XDG_CONFIG_HOME, HOME",
           "where the options file is when no --options is given: "
           "$XDG_CONFIG_HOME/tessaly-host/options.ini (when it is an absolute path), else "
           "$HOME/.config/tessaly-host/options.ini"},
          {"TERM",
           "when it is dumb or unset, the progress line is redrawn with carriage returns and "
           "blanks, without escapes"},
          {"TMPDIR", "where the temporary work folder is made (default /tmp)"}}}},
       {}},
      {"Files",
       {{"",
         {{"$XDG_CONFIG_HOME/tessaly-host/options.ini",
           "the options, one [section] per plug-in name and one KEY=VALUE line per option "
           "(--options FILE for another); blanks around the = and at the end of a line do not "
           "count, and a value in double quotes loses one pair of them, so a value whose "
           "blanks at either end matter is written in double quotes"},
          {"cookies.txt",
           "--cookies and --cookie-jar: one cookie a line, seven fields split by tabs "
           "(domain, TRUE when the cookie is for every host under it, path, TRUE when sent "
           "over TLS only, expiry in seconds since 1970 or 0 for a session cookie, name, "
           "value), #HttpOnly_ before the domain of a cookie that scripts in a page may not read; "
           "other lines starting "
           "with # are comments; a line that does not read is skipped with a warning. The jar "
           "is replaced whole, readable by its owner only"},
          {"../share/tessaly-host/site/manifest.txt",
           "from the program's folder: the bundled site, whose manifest describes the format "
           "that --record writes"},
          {"FILE.har",
           "--site FILE.har: a browser's capture, an HTTP Archive, told from a manifest by its "
           "first byte other than blanks, \"{\". Each entry's request address is a page; a "
           "redirect entry serves the page it leads to, with that page's address as the final "
           "location; bodies are taken as stored (base64 decoded, nothing decompressed); entries "
           "without a response are left out, and of several for one address the first with one "
           "counts. Its cookie and authorization values are never shown or written"}}}},
       {}},
      {"Examples",
       {{"",
         {{"tessaly-host resolve LINK | head -n 1", "the first file link of LINK"},
          {"tessaly-host resolve --json -a links.txt >results.jsonl",
           "every link of links.txt (one a line), one JSON object a line"},
          {"tessaly-host resolve --http -q --retry 3 -a - <links.txt",
           "the links from the network, each busy answer tried three times more; exit status "
           "3 says that running it again later may help"},
          {"tessaly-host resolve --http --cookies cookies.txt --cookie-jar cookies.txt LINK",
           "with the cookies a browser exported, keeping those the site sets"},
          {"tessaly-host resolve --http --record new-site LINK",
           "record the pages, then replay them with tessaly-host resolve --site "
           "new-site/manifest.txt LINK"},
          {"tessaly-host check --http --against new-site/manifest.txt",
           "the site today against that recording: exit status 4 with a line for each change, "
           "1 for a link it broke"}}}},
       {}},
  };
  return sections;
}

// An unknown name is no error: it matches no section and gives an empty text.
std::string HelpFooter(const std::string& help_name) {
  std::string footer;
  for (const HelpSection& section : HelpSections()) {
    const auto& shown_in = section.shown_in;
    // The comparison is exact, and the tool's own help is no special case: its name "" is searched
    // for like the others. For "resolve", Output, Forms and Exit status pass; the opening note,
    // which lists just "", does not.
    if (std::find(shown_in.begin(), shown_in.end(), help_name) == shown_in.end()) continue;
    // PlainSection ends with a line end, so this one makes a blank line before the section. The
    // first section gets it too, which sets it off from whatever stands above the footer.
    footer += "\n" + PlainSection(section);
  }
  return footer;
}

}  // namespace hostcli
