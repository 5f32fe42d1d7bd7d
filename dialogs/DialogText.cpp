#include "dialogs/DialogText.h"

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
  if (!root || !root->activeSelf()) return;
  const std::string& name = root->name();
  if (!name.empty() && name[0] == '@') {
    if (auto* label = root->GetComponent<engine::Text>()) label->SetText(Get(name));
  }
  engine::Transform* t = root->transform();
  for (int i = 0; i < t->childCount(); ++i) Fit(t->GetChild(i)->gameObject());
}

}  // namespace DialogText
