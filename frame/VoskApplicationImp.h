#pragma once
#include "frame/VoskApplicationAndroidImp.h"

// The layer between the phone's implementation and the game's application
// class; it adds nothing.
class VoskApplicationImp : public VoskApplicationAndroidImp {
  SK_COMPONENT(VoskApplicationImp, VoskApplicationAndroidImp)

 public:
  VoskApplicationImp() = default;
};
