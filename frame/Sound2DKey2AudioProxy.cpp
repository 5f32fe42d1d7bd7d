#include "frame/Sound2DKey2AudioProxy.h"

void Sound2DKey2AudioProxy::OnKey2Audio(const std::string&, std::string& clipResName, bool& isLoop, float& delay,
                                        float& volume) {
  clipResName.clear();
  isLoop = false;
  delay = 0.f;
  volume = 0.f;
}

void Sound2DKey2AudioProxy::OnKey2AudioNoParam(const std::string&, std::string& clipResName) { clipResName.clear(); }
