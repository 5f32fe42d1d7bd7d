#pragma once
#include <memory>
#include <string>
#include <string_view>

// A replaceable back end of the stored-settings facade.
class IArchive {
 public:
  virtual ~IArchive() = default;
  virtual float GetFloat(std::string_view key) = 0;
  virtual float GetFloat(std::string_view key, float defaultValue) = 0;
  virtual int GetInt(std::string_view key) = 0;
  virtual int GetInt(std::string_view key, int defaultValue) = 0;
  virtual bool GetBool(std::string_view key) = 0;
  virtual bool GetBool(std::string_view key, bool defaultValue) = 0;
  virtual std::string GetString(std::string_view key) = 0;
  virtual std::string GetString(std::string_view key, std::string_view defaultValue) = 0;
  virtual void SetFloat(std::string_view key, float value) = 0;
  virtual void SetInt(std::string_view key, int value) = 0;
  virtual void SetString(std::string_view key, std::string_view value) = 0;
  virtual void SetBool(std::string_view key, bool value) = 0;
  virtual void DeleteAll() = 0;
  virtual void DeleteKey(std::string_view key) = 0;
  virtual bool Save() = 0;
};

// The game's stored values: typed get and set by key over the engine's stored
// settings, or over an installed back end. A boolean is the int 1 or 0 and
// reads true exactly when the stored int is 1; a 64-bit value is stored by its
// caller as decimal text. A set is visible at once; Save makes it durable.
class Archive {
 public:
  // Installs a back end; null returns to the engine's stored settings.
  static void SetArchiveInterface(std::shared_ptr<IArchive> archive);
  static IArchive* archiveInterface();

  static int GetInt(std::string_view key);
  static int GetInt(std::string_view key, int defaultValue);
  static float GetFloat(std::string_view key);
  static float GetFloat(std::string_view key, float defaultValue);
  static std::string GetString(std::string_view key);
  static std::string GetString(std::string_view key, std::string_view defaultValue);
  static bool GetBool(std::string_view key);
  static bool GetBool(std::string_view key, bool defaultValue);

  static void SetInt(std::string_view key, int value);
  static void SetFloat(std::string_view key, float value);
  static void SetString(std::string_view key, std::string_view value);
  static void SetBool(std::string_view key, bool value);

  static void DeleteKey(std::string_view key);
  static void DeleteAll();
  // Writes every value set so far; true when they are on disk.
  static bool Save();
};
