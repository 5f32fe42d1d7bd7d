// libFuzzer target for the cross-promotion service's replies: the envelope
// ("code", "msg", "data"), a site list and an advert read from its data.
#include "promotion/MoreGameAdvert.h"
#include "promotion/MoreGameProtocol.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::Setup("promotion");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const moregame::Reply reply = moregame::ReadReply(fuzzing::Text(data, size));
  if (!reply.readable) {
    if (reply.error.empty()) fuzzing::Fail();
    return 0;
  }
  std::string error;
  (void)moregame::ReadSites(reply.data, &error);
  std::string why;
  (void)MoreGameAdvert::Read(reply.data, fuzzing::Folder() / "data" / "MoreGame", &why);
  (void)moregame::Dump(reply.data);
  return 0;
}
