#pragma once

#include <gst/gst.h>

namespace media::detail {

/// A video encoder for one of libavcodec's codecs ("mpeg1video", "h264", "flv1", ...) at an
/// average rate with an optional floor, ceiling (kbit/s, 0 = none) and key-frame distance
/// (frames, 0 = the codec's own): our libavcodec element when this libavcodec has the codec,
/// GStreamer's libav element otherwise (which keeps only the average). Floating; null when
/// neither exists.
GstElement* MakeVideoEncoder(const char* codec, int kbps, int minKbps = 0, int maxKbps = 0,
                             int gop = 0);

/// The queue in front of a video encoder: one picture, already in the encoder's format, so that
/// the encoder has a thread of its own beside the decoding one while no larger decoded
/// picture waits anywhere.
GstElement* MakeEncoderQueue();

/// The queue between an encoder and the muxer, bounded by time only: encoded frames vary too
/// much in size for a count or byte bound to keep the streams' encoders side by side.
GstElement* MakeMuxQueue(GstClockTime limit = 3 * GST_SECOND);

} // namespace media::detail
