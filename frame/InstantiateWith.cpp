/*
 * Forwards to VoskUtils::Instantiate, which keeps VoskUtils.h out of the header.
 */
#include "frame/InstantiateWith.h"

#include "frame/VoskUtils.h"

engine::GameObject* InstantiateTemplate(const std::string& path, engine::Transform* parent) {
  return VoskUtils::Instantiate(path, parent);
}
