#pragma once
#include <functional>
#include <string>
#include <string_view>

// Loads the text of every data table once, on the first lookup of any table.
// The string table is read from "StringTemplate_Chinese" when the system
// language is a Chinese one and from "StringTemplate" otherwise. Table texts
// are resources under "Tables/" in the resources root.
class ConfigManager {
 public:
  // The texts are loaded.
  static inline bool sInitialized = false;
  // Optional: maps the system language name (lower case) to the language used.
  static inline std::function<std::string(const std::string&)> onLanguageConvert;

  static constexpr std::string_view kFolder = "Tables/";

  // Loads every table's text unless that was done.
  static void Initialize();
  // The text of the table resource of that name ("" and a log line when it is
  // missing).
  static std::string GetConfigText(std::string_view name);
  // Loads every text again; tables parse anew at their next lookup.
  static void Reset();
  static void Reset(std::string_view tag);

  // The language of the last load: "chinese", or the lower-case name of the
  // system language ("english", ...).
  static const std::string& language();
  // The lower-case name of the system language as the platform gives it.
  static std::string SystemLanguageName();

  // The table resources in load order, the string table as "StringTemplate".
  static const std::string_view* TableNames(size_t* count);
};
