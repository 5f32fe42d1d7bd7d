/*
 * Routes typed reads and writes by key to one of two stores: the installed back end when there is
 * one, otherwise the engine's Prefs. The choice is made afresh on each call from the single shared
 * pointer behind Backend(), so installing or clearing a back end takes effect at the next call.
 * Values are not carried over from one store to the other.
 */
#include "data/Archive.h"

#include "engine/prefs/Prefs.h"

namespace {
// A function-local static is built on first use, so code running during static initialization can
// already call Archive.
std::shared_ptr<IArchive>& Backend() {
  static std::shared_ptr<IArchive> backend;
  return backend;
}
}  // namespace

// Gives up the previous back end, which is destroyed if this was its last owner, so a raw pointer
// got from archiveInterface() must not be kept across this call.
void Archive::SetArchiveInterface(std::shared_ptr<IArchive> archive) { Backend() = std::move(archive); }
IArchive* Archive::archiveInterface() { return Backend().get(); }

int Archive::GetInt(std::string_view key) {
  if (auto* b = archiveInterface()) return b->GetInt(key);
  return engine::Prefs::GetInt(key, 0);
}
int Archive::GetInt(std::string_view key, int defaultValue) {
  if (auto* b = archiveInterface()) return b->GetInt(key, defaultValue);
  return engine::Prefs::GetInt(key, defaultValue);
}
float Archive::GetFloat(std::string_view key) {
  if (auto* b = archiveInterface()) return b->GetFloat(key);
  return engine::Prefs::GetFloat(key, 0.f);
}
float Archive::GetFloat(std::string_view key, float defaultValue) {
  if (auto* b = archiveInterface()) return b->GetFloat(key, defaultValue);
  return engine::Prefs::GetFloat(key, defaultValue);
}
std::string Archive::GetString(std::string_view key) {
  if (auto* b = archiveInterface()) return b->GetString(key);
  return engine::Prefs::GetString(key, "");
}
std::string Archive::GetString(std::string_view key, std::string_view defaultValue) {
  if (auto* b = archiveInterface()) return b->GetString(key, defaultValue);
  return engine::Prefs::GetString(key, defaultValue);
}
bool Archive::GetBool(std::string_view key) {
  if (auto* b = archiveInterface()) return b->GetBool(key);
  return engine::Prefs::GetInt(key, 0) == 1;
}
bool Archive::GetBool(std::string_view key, bool defaultValue) {
  if (auto* b = archiveInterface()) return b->GetBool(key, defaultValue);
  // The default passes the same comparison as a stored value, so a stored 2 reads false even when
  // defaultValue is true.
  return engine::Prefs::GetInt(key, defaultValue ? 1 : 0) == 1;
}

void Archive::SetInt(std::string_view key, int value) {
  if (auto* b = archiveInterface()) return b->SetInt(key, value);
  engine::Prefs::SetInt(key, value);
}
void Archive::SetFloat(std::string_view key, float value) {
  if (auto* b = archiveInterface()) return b->SetFloat(key, value);
  engine::Prefs::SetFloat(key, value);
}
void Archive::SetString(std::string_view key, std::string_view value) {
  if (auto* b = archiveInterface()) return b->SetString(key, value);
  engine::Prefs::SetString(key, value);
}
void Archive::SetBool(std::string_view key, bool value) {
  if (auto* b = archiveInterface()) return b->SetBool(key, value);
  engine::Prefs::SetInt(key, value ? 1 : 0);
}

void Archive::DeleteKey(std::string_view key) {
  if (auto* b = archiveInterface()) return b->DeleteKey(key);
  engine::Prefs::DeleteKey(key);
}
void Archive::DeleteAll() {
  if (auto* b = archiveInterface()) return b->DeleteAll();
  engine::Prefs::DeleteAll();
}
bool Archive::Save() {
  if (auto* b = archiveInterface()) return b->Save();
  return engine::Prefs::Save();
}
