#pragma once
#include "engine/core/Component.h"

// The sound player on the application object. Playback arrives with the
// engine's audio; for now it is an empty component, added at start-up.
class Sound2D : public engine::Component {
  SK_COMPONENT(Sound2D, engine::Component)
};
