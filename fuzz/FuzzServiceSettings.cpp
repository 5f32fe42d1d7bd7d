// libFuzzer target for the service settings file ("settings.json" in the
// data folder): whatever it holds, a host is either empty or an address the
// build accepts, and never holds a NUL or a blank.
#include "engine/platform/ServiceSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup("settings");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzzing::Text(data, size);
  fuzzing::WriteFile(fuzzing::Folder() / "data" / engine::ServiceSettings::kFileName, text);
  engine::ServiceSettings::Reload();
  for (auto service : {engine::ServiceHost::RemoteConfig, engine::ServiceHost::Promotion}) {
    const std::string host = engine::ServiceSettings::Host(service);
    if (host.empty()) continue;
    if (!engine::ServiceSettings::IsAcceptableHost(host)) fuzzing::Fail();
    for (unsigned char c : host)
      if (c <= 0x20 || c == 0x7f) fuzzing::Fail();
    if (engine::ServiceSettings::Url(service, "/x") != host + "/x") fuzzing::Fail();
  }
  (void)engine::ServiceSettings::IsAcceptableHost(text);
  return 0;
}
