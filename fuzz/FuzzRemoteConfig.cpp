// libFuzzer target for the remote configuration reply: what the application
// keeps is a JSON object that can be copied and written out.
#include "engine/core/Json.h"
#include "frame/VoskApplication.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup("remote");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto kept = VoskApplication::ParseRemoteParams(fuzzing::Text(data, size), &error);
  if (!kept) {
    if (error.empty()) fuzzing::Fail();
    return 0;
  }
  if (!kept->is_object()) fuzzing::Fail();
  const engine::Json copy = *kept;
  (void)copy.dump(-1, ' ', false, engine::Json::error_handler_t::replace);
  for (const char* key : {"ads", "iap", "game_run", "gameResultRewardMultiple", "cheating"}) {
    auto it = copy.find(key);
    if (it != copy.end() && it->is_boolean()) (void)it->get<bool>();
  }
  return 0;
}
