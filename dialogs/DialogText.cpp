/*
 * Looks up dialog texts by key, fills the labels whose object names are keys, and shortens large
 * numbers. Fit walks the object tree and goes through Get, so a key without a row appears on
 * screen as itself and in the log as a warning.
 */
#include "dialogs/DialogText.h"

#include <cstdio>

#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"

namespace DialogText {

std::string Get(const std::string& key) {
  if (const StringTemplate* row = StringTemplate::Tem(key)) return row->text;
  engine::Log::Warning("no text for the key '", key, "'");
  return key;
}

void Fit(engine::GameObject* root) {
  // An inactive node ends the walk for its whole subtree, so labels below it stay unfilled.
  if (!root || !root->activeSelf()) return;
  const std::string& name = root->name();
  if (!name.empty() && name[0] == '@') {
    if (auto* label = root->GetComponent<engine::Text>()) label->SetText(Get(name));
  }
  engine::Transform* t = root->transform();
  for (int i = 0; i < t->childCount(); ++i) Fit(t->GetChild(i)->gameObject());
}

}  // namespace DialogText

namespace DialogText {
std::string KM(long long value) {
  auto fmt = [](double v, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros go first, then the point they leave bare: 2000 becomes "2.00", "2." and then "2K",
    // while 1500 gives "1.5K".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s + unit;
  };
  const long long a = value < 0 ? -value : value;
  if (a >= 1000000) return fmt(static_cast<double>(value) / 1000000.0, "M");
  if (a >= 1000) return fmt(static_cast<double>(value) / 1000.0, "K");
  return std::to_string(value);
}
}  // namespace DialogText
