// The settings dialog: reads the plug-in's options, shows them in one form
// and writes back what the user chose.
#ifndef TESSALY_SETTINGS_SETTINGS_H
#define TESSALY_SETTINGS_SETTINGS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/options.h"

namespace settings {

// The options as the dialog reads them.
struct StoredSettings {
  int32_t prompt_for_files = 0;
  std::string force_language;  // lower-cased
  std::string desc_file_name;
  int32_t prompt_for_language = 0;
  std::string language_list;  // AvailableLanguages, or the built-in list
};

// Reads the five options in the dialog's order, each with the dialog's default.
StoredSettings ReadStoredSettings();

// Number of entries in a "|"-separated list: one more than its "|"s, so an
// empty list has one empty entry.
int32_t EntryCount(std::string_view list);
// Entry k (from 1) of a "|"-separated list; "" beyond the last.
std::string ListEntry(std::string_view list, int32_t k);

// What the form shows for the language when it opens: the select's 0-based
// index (0 to N - 1 an entry, N "<custom>", N + 1 "<default>") and the custom
// edit box's text.
struct PreselectedLanguage {
  int32_t selected_index = -1;
  std::string custom_text;
};

// The last entry that equals `force_language` (already lower-cased) once
// lower-cased; otherwise "<custom>" holding it, or "<default>" when it is empty.
PreselectedLanguage PreselectedLanguageFor(std::string_view language_list,
                                           std::string_view force_language);

// The settings form descriptor, twelve lines each ended by LF.
std::string BuildFormDescriptor(const StoredSettings& stored);

// The five values of a settings form reply.
struct FormAnswer {
  std::string prompt_for_files;  // the check box's character
  int32_t selected_index = 0;
  std::string custom_name;          // as typed
  std::string prompt_for_language;  // the check box's character
  std::string desc_file_name;
};

// Value of line k (from 1) of a form reply: everything after the first "=" of
// that line, the line cut at its LF; "" for a missing line or one without "=".
std::string ReplyLineValue(std::string_view reply, int32_t k);

// Reads a form reply by line position, in form order: prompt, lngname,
// customlngname, promptlng, descname. The control names are not compared.
FormAnswer ReadFormAnswer(std::string_view reply);

// PlgGetOptions: shows the settings form until it is cancelled or answered
// acceptably, writing the options back. Does nothing before PlgInit. Returns 0.
int32_t ShowSettingsForm();

}  // namespace settings

#endif  // TESSALY_SETTINGS_SETTINGS_H
