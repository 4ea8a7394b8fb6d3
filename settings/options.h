// The plug-in's options: their keys in the host's option store and the
// default each reader passes to GetOption. Every value is a text.
#ifndef TESSALY_SETTINGS_OPTIONS_H
#define TESSALY_SETTINGS_OPTIONS_H

namespace settings {

// "0" or "1": whether the user picks among the files of a link that has several.
inline constexpr char kPromptForFilesKey[] = "PromptForFiles";
// The dialog shows the box empty while the option was never stored ...
inline constexpr char kPromptForFilesDialogDefault[] = "0";
// ... yet file link extraction then behaves as if it were ticked.
inline constexpr char kPromptForFilesExtractionDefault[] = "1";

// Empty (no override), an entry of the language list as listed, or a custom
// text as typed. Every reader lower-cases it.
inline constexpr char kForceLanguageKey[] = "ForceLanguage";
inline constexpr char kForceLanguageDefault[] = "";

// "0" or "1": whether the user picks the language of each download.
inline constexpr char kPromptForLanguageKey[] = "PromptForLanguage";
inline constexpr char kPromptForLanguageDefault[] = "0";

// Name template of the Additional-information file; "%filename%" stands for
// the downloaded file's name; empty means no file.
inline constexpr char kDescFileNameKey[] = "DescFileName";
inline constexpr char kDescFileNameDefault[] = "";

// Language codes separated by "|"; read by the dialog only, written by nothing.
inline constexpr char kAvailableLanguagesKey[] = "AvailableLanguages";
inline constexpr char kBuiltInLanguages[] =
    "en-US|ru-RU|bg-BG|cs-CZ|da-DK|de-DE|el-GR|es-ES|et-EE|fi-FI|fr-FR|he-IL|hr-HR|it-IT|ja-JP|"
    "ko-KR|lt-LT|lv-LV|nb-NO|nl-NL|pl-PL|pt-BR|pt-PT|ro-RO|sv-SE|sk-SK|sl-SI|th-TH|tr-TR|uk-UA|"
    "zh-CN|zh-TW|zh-HK";

}  // namespace settings

#endif  // TESSALY_SETTINGS_OPTIONS_H
