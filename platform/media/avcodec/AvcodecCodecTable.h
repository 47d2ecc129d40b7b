#pragma once
// The libavcodec video codecs that "rvavcodecvenc" offers, with the raw caps each accepts and
// the encoded caps it produces. Used by the element only; any thread (read-only data).

#include <gst/gst.h>
#include <gst/video/video.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace reelvane::avcodec {

enum class CodecKind { Mpeg1Video, Mpeg2Video, Mpeg4, Flv1, Wmv1, Wmv2, DvVideo, H264 };

struct CodecEntry {
    CodecKind kind;
    const char* nick; // value of the "codec" property
    const char* description;
    AVCodecID codecId;
    const char* encoderName; // libavcodec's name for it; nullptr: any encoder of codecId
    bool bFrames;            // can reorder frames (max-b-frames applies)
    bool globalHeader;       // stream headers go to codec_data (and are repeated on key frames)
    bool fixedRate;          // the format dictates the bit rate (DV)
    bool interlace;          // can code interlaced pictures
};

const CodecEntry& Entry(CodecKind kind);

/// libavcodec's encoder for the entry, or nullptr when this libavcodec lacks it.
const AVCodec* FindEncoder(const CodecEntry& entry);

/// GEnum type of the "codec" property.
GType CodecKindGetType();

/// Raw video caps the codec can take: formats from libavcodec's list, BT.601 or BT.709 at any
/// size with the one usual for the height listed first (BT.601 up to 576 lines), in limited
/// range or full range (which the encoder compresses itself),
/// size and frame rate limits of the format (exact DV profiles, MPEG-1's fixed frame rates).
/// Returns nullptr when libavcodec lacks the encoder. Caller owns the caps.
GstCaps* MakeSinkCaps(const CodecEntry& entry);

/// Encoded caps the codec produces, without size, rate or codec_data. Caller owns the caps.
GstCaps* MakeSrcCaps(const CodecEntry& entry);

/// Unions over every codec, for the pad templates. Caller owns the caps.
GstCaps* MakeSinkTemplateCaps();
GstCaps* MakeSrcTemplateCaps();

AVPixelFormat ToAvPixelFormat(GstVideoFormat format);

} // namespace reelvane::avcodec
