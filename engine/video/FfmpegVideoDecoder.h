#pragma once
// The decoder on the system's FFmpeg libraries. It opens nothing but the
// local file it is given: only the "file" protocol, only the containers
// and codecs below, files and frames within the player's limits, all
// checked before frame buffers are made. Decoding runs on a thread of its
// own, a few frames ahead of the player's clock.
#include <memory>
#include <string_view>

#include "engine/video/VideoDecoder.h"

namespace engine {

// Demuxer names (as FFmpeg lists them) and codecs that are opened.
inline constexpr std::string_view kVideoContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm";
inline constexpr std::string_view kVideoCodecs = "h264,vp8,vp9,av1,theora";
inline constexpr std::string_view kVideoAudioCodecs = "aac,vorbis,opus,mp3";

std::unique_ptr<VideoDecoder> CreateFfmpegVideoDecoder();
// Players opened from now on decode with FFmpeg.
void InstallFfmpegVideoBackend();

}  // namespace engine
