// The template fields of the run panels' components: every type a template
// can name in this folder is registered here, so that the behaviour files
// need no JSON.
#include "battle_ui/UIStarBurst.h"
#include "engine/res/Template.h"

SK_REGISTER_COMPONENT(UIStarBurst, t.Field("duration", &UIStarBurst::duration)
                                       .Field("startScale", &UIStarBurst::startScale)
                                       .Field("endScale", &UIStarBurst::endScale));
