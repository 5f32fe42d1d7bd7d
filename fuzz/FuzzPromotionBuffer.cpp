// libFuzzer target for the stored buffer of ready cross-promotion adverts
// (a stored setting, so anything may be in it): what survives reading is
// kept in order, and each kept entry reads again on its own.
#include "promotion/MoreGameAdvert.h"
#include "promotion/MoreGameBuffer.h"
#include "promotion/MoreGameSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup("buffer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzzing::Text(data, size));
  const MoreGameBuffer::Entries entries = MoreGameBuffer::Parse(text);
  const std::string folder = MoreGameSettings::moreGamePath();
  for (const auto& [site, json] : entries) {
    std::string why;
    if (!MoreGameAdvert::Read(json, folder, &why)) fuzzing::Fail();
    (void)moregame::Dump(json);
  }
  return 0;
}
