#pragma once
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "base/TextFormat.h"
#include "data/Enums.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine

// Texts by key, the localization of a panel, effects made from templates and
// the time-scale change: the game services' small helpers that every screen
// uses. GameManager offers them under the same names.
class GameManagerTexts {
 public:
  // The string table's text for the key. A key without a row gives the key
  // itself (and one log line per key), so a label never goes blank.
  static std::string GetText(const std::string& key);
  // The text as a composite pattern filled with the arguments in order
  // ("{0}" the first); see TextFormat::Composite. A placeholder without an
  // argument stays as it is, and is logged.
  static std::string GetText(const std::string& key, std::initializer_list<TextArg> args);
  static std::string GetText(const std::string& key, const std::vector<TextArg>& args);
  static std::string GetTextWithAppendText(const std::string& key, const std::string& appendText,
                                           const std::vector<TextArg>& args);
  // Fills a pattern that is already at hand (a row's text) the same way.
  static std::string FormatText(const std::string& pattern, const std::vector<TextArg>& args,
                                const std::string& what);

  // Every label in root and below that is active in the hierarchy, in
  // hierarchy order, whose object name starts with "@" gets GetText(name).
  static void FitText(engine::GameObject* root);

  // The template "Effect/" + name under parent (the scene's top level when
  // null); with delayDestroy > 0 it goes after that many seconds of game
  // time. Null (and a log line) when the template is missing.
  static engine::Transform* PlayEffect(const std::string& name, engine::Transform* parent = nullptr,
                                       float delayDestroy = 0.f);
  // PlayEffect for an effect whose end its caller decides later through
  // ReleaseEffect (it may move it under another object first). It is taken
  // from and given back to the effects kept for reuse (EffectPool), but
  // under an inactive parent, where it is made and destroyed as
  // PlayEffect's are.
  static engine::Transform* PlayHeldEffect(const std::string& name, engine::Transform* parent = nullptr);
  // Ends an effect from PlayHeldEffect (or PlayEffect) `after` seconds from now.
  static void ReleaseEffect(engine::Transform* effect, float after);

  // PlayEffect without timed destruction, with every particle system in the
  // new object set to loop.
  static engine::Transform* PlayEffectLoop(const std::string& name, engine::Transform* parent = nullptr);

  // One "flash/flash" under parent for every body renderer below it, its
  // particles bound to that renderer: a sprite renderer (the world's bodies
  // are flat sprites) as a mesh shape, a skinned mesh renderer as a skinned
  // mesh shape.
  static void PlayFlash(engine::Transform* parent);

  // A drawing aid for debugging: the circle at position of that radius as 36
  // segments through the points position + radius x (cos t, 0.01, sin t) for
  // t = 0, 10, ... 360 degrees, drawn by the world for one frame. Debug
  // builds only; otherwise it does nothing.
  static void GizmosDrawCircle(engine::Vector3 position, float radius);

  // Makes the flying effect at `path`, places it at the world position
  // `beginPos` and sends its particles to `end`; it removes itself once its
  // particles are gone or `end` is. Interface objects are drawn only under
  // a canvas, so the effect goes under the root canvas when there is one.
  static engine::GameObject* PlayFlyEffect(const std::string& path, engine::Vector3 beginPos, engine::Transform* end);
  static engine::GameObject* PlayFlyEffect(const std::string& path, engine::Transform* begin, engine::Transform* end);
  // Coins to the home scene's coin box (nothing, not even the sound, when
  // there is none), or to `end`; with the coins' sound "2003".
  static void FlyCoinFrom(engine::Transform* begin);
  static void FlyCoinFrom(engine::Transform* begin, engine::Transform* end);
  static void FlyStaminaFrom(engine::Transform* begin, engine::Transform* end);
  static void FlyStamina2From(engine::Transform* begin, engine::Transform* end);

  // One haptic pulse of that strength, unless one of the same strength
  // played less than minInterval seconds of game time ago (game time stands
  // still at time scale 0). None plays nothing.
  static void Taptic(TapticImpactType type, float minInterval);
  // Game time of the last pulse of each strength (for the process).
  static inline std::map<TapticImpactType, float> sLastTapticPlayTime;

  // The rating offer: opens the rating prompt under parent when the channel
  // offers in-game rating, the player has not said they like the game, and
  // the prompt was answered at most once today and at most five times in
  // all. The answer is counted, a like ends the offer for good and opens
  // the rating (in the game when the platform can, else the store page).
  static void RateInGame(engine::Transform* parent);
  // The rating prompt's Create (parent, answer callback); the dialogs
  // install it. Without one nothing opens.
  using OpenRatePanel = std::function<void(engine::Transform* parent, std::function<void(bool like)> choose)>;
  static inline OpenRatePanel openRatePanel;

  // What effects, coins, sounds, haptics and the rating need of the layers
  // above; they install these. Without one the call does nothing (a made
  // object is null).
  // Makes the object from the template at path under parent.
  using MakeObject = std::function<engine::GameObject*(const std::string& path, engine::Transform* parent)>;
  static inline MakeObject makeObject;
  // Makes the flying effect at path at the world position beginPos, aimed at end.
  using MakeFlyEffect =
      std::function<engine::GameObject*(const std::string& path, engine::Vector3 beginPos, engine::Transform* end)>;
  static inline MakeFlyEffect makeFlyEffect;
  // Plays the sound effect of that key.
  static inline std::function<void(const std::string& key)> playSound;
  // One haptic pulse on the device.
  static inline std::function<void(TapticImpactType type)> tapticImpact;
  // Opens the rating: in the game when the platform can, else the store page.
  static inline std::function<void()> openRating;
  // Where coins fly when no end is given: the coin box registers itself
  // here while it exists. Null or empty: there is no coin box.
  static inline std::function<engine::Transform*()> coinTarget;

  // Moves the time scale linearly from its value now to timeScale over
  // duration seconds after delay, in unscaled time, as the tween with id
  // "SetTimeScale"; an earlier change stops first.
  static void SetTimeScale(float timeScale, float duration, float delay);
  // Stops that change where it stands.
  static void KillTimeScale();
};
