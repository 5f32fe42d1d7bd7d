#pragma once

// Two engine-wide switches the application object drives: the listener's
// master volume (silenced while a full-screen advert shows) and multi-touch
// input (off for the whole game). This build's engine has no audio listener
// or touch input of its own yet, so the values live here; the audio and input
// layers follow them through the sinks they install.
class EngineSwitches {
 public:
  using VolumeSink = void (*)(float);
  using SwitchSink = void (*)(bool);

  static float masterVolume();
  // Clamped to 0..1.
  static void SetMasterVolume(float volume);
  static bool multiTouchEnabled();
  static void SetMultiTouchEnabled(bool enabled);

  // Called with every change from now on (null removes it).
  static void SetMasterVolumeSink(VolumeSink sink);
  static void SetMultiTouchSink(SwitchSink sink);

  // Volume 1, multi-touch on, no sinks (tests).
  static void Reset();
};
