/*
 * Implements a GStreamer video encoder element that feeds raw frames to the libavcodec encoder
 * chosen by the "codec" property and pushes out the packets it returns. Properties are stored in a
 * Settings block under the object lock. set_format copies that block into the streaming thread's
 * EncoderState, builds the colour-range tables and picture pools, opens the codec context, and
 * announces output caps and latency. Each handle_frame copies the picture into pooled AVFrame
 * planes and gives it a strictly increasing tick PTS, recorded in framesByPts; then it collects
 * every ready packet, which PushPacket matches back to its GstVideoCodecFrame by PTS before
 * finishing it with a DTS. Draining at end of stream or on a format change sends end-of-stream and
 * marks the context for reopening, while flush discards the context outright.
 */
#include "platform/media/avcodec/AvcodecVideoEncoder.h"

#include "platform/media/avcodec/AvcodecCodecTable.h"
#include "platform/media/detail/GstRef.h"
#include "util/ThreadOrder.h"

#include <gst/video/gstvideoencoder.h>
#include <gst/video/video.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/dv_profile.h>
#include <libavutil/buffer.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/rational.h>
}

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The element's log category, registered in RegisterAvcodecVideoEncoder; LogFromAvcodec also logs
// through it and checks its threshold.
GST_DEBUG_CATEGORY_STATIC(rv_avcodec_venc_debug);
#define GST_CAT_DEFAULT rv_avcodec_venc_debug

using reelvane::avcodec::CodecEntry;
using reelvane::avcodec::CodecKind;

namespace {

// Property ids start after PROP_0 because GObject reserves id 0; SetProperty and GetProperty
// switch on these values.
enum {
    PROP_0,
    PROP_CODEC,
    PROP_BITRATE,
    PROP_MIN_BITRATE,
    PROP_MAX_BITRATE,
    PROP_BUFFER_SIZE,
    PROP_GOP_SIZE,
    PROP_MAX_B_FRAMES,
    PROP_QSCALE,
    PROP_THREADS,
    PROP_PRESET,
    PROP_PROFILE,
    PROP_SUBPEL_REFINE,
    PROP_LOOKAHEAD,
};

// Shared by the Settings initialisers and the param specs, so a fresh element and its property
// defaults agree.
constexpr CodecKind kDefaultCodec = CodecKind::Mpeg2Video;
constexpr guint kDefaultBitrateKbps = 2000;
constexpr gint kDefaultGopSizeFrames = 12;

// Property values; written by the application thread, read by the streaming thread, both
// under the object lock.
struct Settings {
    CodecKind codec = kDefaultCodec;
    guint bitrateKbps = kDefaultBitrateKbps;
    // 0 means no bound, for this field and maxBitrateKbps; OpenContext checks both against
    // bitrateKbps only when no qscale is set.
    guint minBitrateKbps = 0;
    guint maxBitrateKbps = 0;
    // 0 lets OpenContext choose: libavcodec's own size for the MPEG family, otherwise one second
    // at max-bitrate.
    guint bufferSizeKbit = 0;
    gint gopSizeFrames = kDefaultGopSizeFrames;
    gint maxBFrames = 0;
    // Above 0 selects constant-quantiser coding, and the bit-rate fields are then not applied.
    gint qscale = 0;
    // Copied to the context's thread_count as is; 0 leaves the count to libavcodec.
    gint threads = 0;
    std::string preset;     // H.264: x264's speed preset, empty = its default
    std::string profile;    // H.264: the highest profile to use, empty = as the input needs
    gint subpelRefine = -1; // H.264: x264's subpixel refinement level, -1 = the preset's
    gint lookahead = -1;    // H.264: frames x264's rate control looks ahead, -1 = the preset's
};

// Lets the owner pointer drop its codec-state reference with GStreamer's unref call.
struct CodecStateTraits {
    static void Release(GstVideoCodecState* s) { gst_video_codec_state_unref(s); }
};

using ContextPtr = media::detail::AvCodecContextPtr;
using FramePtr = media::detail::AvFramePtr;
using PacketPtr = media::detail::AvPacketPtr;
using CodecStatePtr = media::detail::Owner<GstVideoCodecState, CodecStateTraits>;

// av_buffer_pool_uninit takes the pool's address; libavutil frees the pool only once every buffer
// handed out has come back, so pictures the codec still holds stay valid.
struct BufferPoolTraits {
    static void Release(AVBufferPool* p) { av_buffer_pool_uninit(&p); }
};
using BufferPoolPtr = media::detail::Owner<AVBufferPool, BufferPoolTraits>;

// One plane of the pictures handed to the codec.
struct PlanePool {
    BufferPoolPtr pool;
    // Row stride in bytes for every picture from this pool; it stays 0, with no pool, for
    // components the input format lacks.
    int linesize = 0;
};

// Everything the streaming thread owns between set_format and stop.
struct EncoderState {
    // Null until OpenContext succeeds, and again after EncFlush or a failed open; handle_frame
    // then opens it anew.
    ContextPtr context;
    // Reused by every avcodec_receive_packet call; PushPacket leaves it empty for the next one.
    PacketPtr packet{av_packet_alloc()};
    // Table row for the codec picked at the last set_format.
    const CodecEntry* entry = nullptr;
    // Reference to the negotiated input state; its video info supplies size, format and the frame
    // rate used for tick conversion.
    CodecStatePtr input;
    Settings settings;                      // snapshot taken when the context was configured
    bool needsOpen = false;                 // drained or flushed: reopen before the next frame
    std::map<int64_t, guint32> framesByPts; // codec PTS -> system_frame_number
    // Sentinel for "no frame sent yet"; EncFlush restores it so the first tick after a flush is
    // taken as it comes.
    int64_t lastPts = std::numeric_limits<int64_t>::min();
    // Last DTS handed out, used to keep DTS from going backwards; invalid until the first packet.
    GstClockTime lastDts = GST_CLOCK_TIME_NONE;
    std::vector<uint8_t> header; // global header repeated in front of key frames
    bool compressRange = false;  // full-range input: map to 16-235 / 16-240 while copying
    // Filled by PrepareRangeTables and read only when compressRange is set.
    std::array<uint8_t, 256> lumaLut{};
    std::array<uint8_t, 256> chromaLut{};
    // The pictures the codec gets come from pools, as libavcodec's own frames do, instead of
    // a fresh allocation of every picture.
    std::array<PlanePool, 3> planes;
};

// Turns a libav error code into text for the details of element errors.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Primaries without a counterpart here are left unspecified rather than guessed.
AVColorPrimaries ToAvPrimaries(GstVideoColorPrimaries p) {
    switch (p) {
    case GST_VIDEO_COLOR_PRIMARIES_BT709:
        return AVCOL_PRI_BT709;
    case GST_VIDEO_COLOR_PRIMARIES_BT470BG:
        return AVCOL_PRI_BT470BG;
    case GST_VIDEO_COLOR_PRIMARIES_SMPTE170M:
        return AVCOL_PRI_SMPTE170M;
    default:
        return AVCOL_PRI_UNSPECIFIED;
    }
}

// BT.601's transfer curve is the one libav calls SMPTE 170M.
AVColorTransferCharacteristic ToAvTransfer(GstVideoTransferFunction t) {
    switch (t) {
    case GST_VIDEO_TRANSFER_BT709:
        return AVCOL_TRC_BT709;
    case GST_VIDEO_TRANSFER_BT601:
        return AVCOL_TRC_SMPTE170M;
    default:
        return AVCOL_TRC_UNSPECIFIED;
    }
}

// libavcodec's messages (x264's statistics among them) go to the debug log instead of
// standard error. gst-libav installs a callback of the same kind when it loads.
void LogFromAvcodec(void* object, int level, const char* format, va_list args) {
    // Lower libav levels are more severe, so anything above the level set for libav as a whole is
    // dropped first.
    if (level > av_log_get_level())
        return;
    GstDebugLevel gstLevel = GST_LEVEL_LOG;
    // Example: AV_LOG_WARNING maps to WARNING, while AV_LOG_DEBUG fails every test below and stays
    // at LOG.
    if (level <= AV_LOG_ERROR)
        gstLevel = GST_LEVEL_ERROR;
    else if (level <= AV_LOG_WARNING)
        gstLevel = GST_LEVEL_WARNING;
    else if (level <= AV_LOG_INFO)
        gstLevel = GST_LEVEL_INFO;
    else if (level <= AV_LOG_VERBOSE)
        gstLevel = GST_LEVEL_DEBUG;
    // Checking the category threshold before formatting spares the formatting work for messages
    // that would not be shown.
    if (gstLevel > gst_debug_category_get_threshold(rv_avcodec_venc_debug))
        return;
    char line[1024];
    // Passed in as 1 so libav prints the context prefix in front of the message.
    int printPrefix = 1;
    av_log_format_line2(object, level, format, args, line, sizeof line, &printPrefix);
    // g_strchomp strips the trailing newline that libav messages carry.
    gst_debug_log(rv_avcodec_venc_debug, gstLevel, __FILE__, __func__, __LINE__, nullptr, "%s",
                  g_strchomp(line));
}

// Destroy notify for output buffers that wrap a packet's memory: frees the packet once the
// GstBuffer goes.
void FreePacket(gpointer data) {
    AVPacket* p = static_cast<AVPacket*>(data);
    av_packet_free(&p);
}

} // namespace

// The base instance must come first for the casts in Self and GST_VIDEO_ENCODER to work; settings
// and state live on the heap because GObject zero-fills instance memory instead of running C++
// constructors.
struct RvAvcodecVideoEnc {
    GstVideoEncoder parent;
    Settings* settings;  // guarded by the object lock
    EncoderState* state; // streaming thread only
};

struct RvAvcodecVideoEncClass {
    GstVideoEncoderClass parent_class;
};

// Generates rv_avcodec_video_enc_get_type and rv_avcodec_video_enc_parent_class, used by
// registration, EncProposeAllocation and Finalize.
G_DEFINE_TYPE(RvAvcodecVideoEnc, rv_avcodec_video_enc, GST_TYPE_VIDEO_ENCODER)

namespace {

RvAvcodecVideoEnc* Self(gpointer p) {
    return reinterpret_cast<RvAvcodecVideoEnc*>(p);
}

// The settings are guarded by the object lock. It is a GLib mutex, a futex ThreadSanitizer cannot
// see, so the sanitizer is told what the lock orders.
void LockSettings(RvAvcodecVideoEnc* self) {
    GST_OBJECT_LOCK(self);
    TakeOver(self);
}

void UnlockSettings(RvAvcodecVideoEnc* self) {
    HandOver(self);
    GST_OBJECT_UNLOCK(self);
}

// Copies the whole block under the lock, so callers can then read it without holding the lock
// during slow work such as opening a codec.
Settings SnapshotSettings(RvAvcodecVideoEnc* self) {
    LockSettings(self);
    Settings s = *self->settings;
    UnlockSettings(self);
    return s;
}

// Converts codec ticks to nanoseconds; negative ticks, such as a DTS before the first frame,
// become invalid. Example: at 30000/1001 fps, tick 3 is 3 × 1001/30000 s = 100100000 ns.
GstClockTime TimeFromCodec(const EncoderState& st, int64_t ticks) {
    if (ticks < 0)
        return GST_CLOCK_TIME_NONE;
    const GstVideoInfo& info = st.input->info;
    return gst_util_uint64_scale_round(static_cast<guint64>(ticks), GST_SECOND * info.fps_d,
                                       info.fps_n);
}

// Inverse of TimeFromCodec, rounding to the nearest tick: at 30000/1001 fps both 100100000 ns and
// 110000000 ns give tick 3.
int64_t CodecFromTime(const EncoderState& st, GstClockTime t) {
    const GstVideoInfo& info = st.input->info;
    return static_cast<int64_t>(
        gst_util_uint64_scale_round(t, info.fps_n, GST_SECOND * static_cast<guint64>(info.fps_d)));
}

// Configures and opens a context for the current input state and settings snapshot.
// Posts an element error and returns false when libavcodec refuses the combination.
bool OpenContext(RvAvcodecVideoEnc* self) {
    EncoderState& st = *self->state;
    const CodecEntry& entry = *st.entry;
    const Settings& s = st.settings;
    const GstVideoInfo& info = st.input->info;
    // Dropping the old context first means a failure below leaves none, so EncHandleFrame tries
    // again on the next frame.
    st.context.reset();
    st.needsOpen = false;

    const AVCodec* codec = reelvane::avcodec::FindEncoder(entry);
    if (!codec) {
        GST_ELEMENT_ERROR(self, LIBRARY, INIT,
                          ("This libavcodec has no %s encoder.", entry.description), (nullptr));
        return false;
    }
    // A zero or variable frame rate cannot become the one-tick-per-frame time base set below.
    if (info.fps_n <= 0 || info.fps_d <= 0) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                          ("%s encoding needs a fixed frame rate.", entry.description),
                          ("caps framerate %d/%d", info.fps_n, info.fps_d));
        return false;
    }
    // The bounds are checked only in bit-rate mode; DV and qscale coding ignore them. Example:
    // max-bitrate 1500 with bitrate 2000 fails here.
    if (!entry.fixedRate && s.qscale == 0) {
        if (s.maxBitrateKbps > 0 && s.maxBitrateKbps < s.bitrateKbps) {
            GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                              ("The maximum bit rate (%u kbit/s) is below the target (%u kbit/s).",
                               s.maxBitrateKbps, s.bitrateKbps),
                              (nullptr));
            return false;
        }
        if (s.minBitrateKbps > s.bitrateKbps) {
            GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                              ("The minimum bit rate (%u kbit/s) is above the target (%u kbit/s).",
                               s.minBitrateKbps, s.bitrateKbps),
                              (nullptr));
            return false;
        }
    }

    ContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory."), (nullptr));
        return false;
    }
    ctx->width = GST_VIDEO_INFO_WIDTH(&info);
    ctx->height = GST_VIDEO_INFO_HEIGHT(&info);
    ctx->pix_fmt = reelvane::avcodec::ToAvPixelFormat(GST_VIDEO_INFO_FORMAT(&info));
    // One tick per frame: libavcodec's rate control and MPEG's frame-rate code read this.
    ctx->time_base = AVRational{info.fps_d, info.fps_n};
    ctx->framerate = AVRational{info.fps_n, info.fps_d};
    if (info.par_n > 0 && info.par_d > 0)
        ctx->sample_aspect_ratio = AVRational{info.par_n, info.par_d};
    // Always limited range: full-range input is squeezed by the lookup tables in CopyToAvFrame
    // before the codec sees it.
    ctx->color_range = AVCOL_RANGE_MPEG;
    // Any matrix other than BT.709 is tagged as BT.601 (SMPTE 170M).
    ctx->colorspace = info.colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT709 ? AVCOL_SPC_BT709
                                                                              : AVCOL_SPC_SMPTE170M;
    ctx->color_primaries = ToAvPrimaries(info.colorimetry.primaries);
    ctx->color_trc = ToAvTransfer(info.colorimetry.transfer);
    ctx->thread_count = s.threads;

    // Field order and interlaced coding are set only when both the input and the codec are
    // interlaced; other interlaced input is coded without them.
    if (GST_VIDEO_INFO_IS_INTERLACED(&info) && entry.interlace) {
        ctx->field_order =
            GST_VIDEO_INFO_FIELD_ORDER(&info) == GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST
                ? AV_FIELD_BB
                : AV_FIELD_TT;
        // DV gets only the field order; the interlaced DCT and motion-estimation flags go to the
        // other codecs.
        if (entry.kind != CodecKind::DvVideo)
            ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    // Makes libavcodec put the stream headers in extradata, which st.header keeps after opening.
    if (entry.globalHeader)
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    if (entry.kind == CodecKind::DvVideo) {
        const AVDVProfile* p =
            av_dv_codec_profile2(ctx->width, ctx->height, ctx->pix_fmt, ctx->framerate);
        // The profile lookup can return a system whose frame rate differs from the input's;
        // comparing its inverted time base with the frame rate rejects such near matches.
        if (!p || av_cmp_q(av_inv_q(p->time_base), ctx->framerate) != 0) {
            GST_ELEMENT_ERROR(
                self, CORE, NEGOTIATION,
                ("DV has no system for %dx%d %s at %d/%d fps.", ctx->width, ctx->height,
                 gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)), info.fps_n, info.fps_d),
                (nullptr));
            return false;
        }
    } else {
        // Only codecs other than DV get GOP, B-frame and rate settings; DV's system alone fixes
        // its bit rate.
        ctx->gop_size = s.gopSizeFrames;
        // max-b-frames is ignored for codecs that cannot reorder, which also keeps DTS equal to
        // PTS in PushPacket.
        if (entry.bFrames)
            ctx->max_b_frames = s.maxBFrames;
        if (s.qscale > 0) {
            ctx->flags |= AV_CODEC_FLAG_QSCALE;
            // global_quality is counted in lambda units, hence the scale factor; EncHandleFrame
            // copies it into each frame's quality.
            ctx->global_quality = s.qscale * FF_QP2LAMBDA;
        } else {
            // The properties are in kbit/s and libavcodec wants bit/s, so 2000 becomes 2000000.
            ctx->bit_rate = static_cast<int64_t>(s.bitrateKbps) * 1000;
            ctx->rc_min_rate = static_cast<int64_t>(s.minBitrateKbps) * 1000;
            ctx->rc_max_rate = static_cast<int64_t>(s.maxBitrateKbps) * 1000;
            if (s.bufferSizeKbit > 0) {
                // buffer-size is in kbit, so 1835 becomes 1835000 bit.
                ctx->rc_buffer_size = static_cast<int>(s.bufferSizeKbit * 1000);
            } else if (s.maxBitrateKbps > 0 && entry.kind != CodecKind::Mpeg1Video &&
                       entry.kind != CodecKind::Mpeg2Video && entry.kind != CodecKind::Mpeg4) {
                // libavcodec picks a VBV size for the MPEG family itself; the others need
                // one, and a second at the peak rate keeps the rate control calm.
                ctx->rc_buffer_size = static_cast<int>(s.maxBitrateKbps * 1000);
            }
        }
    }

    // Private codec options; avcodec_open2 takes the ones it knows, and the dictionary is freed
    // afterwards either way.
    AVDictionary* options = nullptr;
    if (entry.kind == CodecKind::H264) {
        if (!s.preset.empty())
            av_dict_set(&options, "preset", s.preset.c_str(), 0);
        if (!s.profile.empty())
            av_dict_set(&options, "profile", s.profile.c_str(), 0);
        // Negative property values are left out so x264 keeps the preset's value. Example: subme 7
        // with lookahead -1 gives "subme=7"; with lookahead 20 it gives "subme=7:rc-lookahead=20".
        std::string x264;
        auto add = [&x264](const char* key, int value) {
            if (value >= 0)
                x264 += (x264.empty() ? "" : ":") + std::string(key) + "=" + std::to_string(value);
        };
        add("subme", s.subpelRefine);
        add("rc-lookahead", s.lookahead);
        if (!x264.empty())
            av_dict_set(&options, "x264-params", x264.c_str(), 0);
    }
    const int rc = avcodec_open2(ctx.get(), codec, &options);
    av_dict_free(&options);
    if (rc < 0) {
        GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                          ("Could not set up the %s encoder for %dx%d at %d/%d fps.",
                           entry.description, ctx->width, ctx->height, info.fps_n, info.fps_d),
                          ("avcodec_open2: %s (bitrate %u kbit/s, min %u, max %u, buffer %d bit)",
                           AvError(rc).c_str(), s.bitrateKbps, s.minBitrateKbps, s.maxBitrateKbps,
                           ctx->rc_buffer_size));
        return false;
    }
    // extradata is empty without a global header, which leaves st.header empty, so nothing is
    // prepended or sent as codec_data.
    st.header.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    // A context is stored only once it is fully open.
    st.context = std::move(ctx);
    GST_INFO_OBJECT(self,
                    "opened %s %dx%d time base %d/%d, bit rate %" G_GINT64_FORMAT
                    ", gop %d, b-frames %d, threads %d",
                    entry.nick, st.context->width, st.context->height, st.context->time_base.num,
                    st.context->time_base.den, st.context->bit_rate, st.context->gop_size,
                    st.context->max_b_frames, st.context->thread_count);
    return true;
}

// Hands one packet to the base class as the output of the input frame with the same codec PTS,
// sets its sync flag and DTS, then finishes that frame.
GstFlowReturn PushPacket(RvAvcodecVideoEnc* self, AVPacket* pkt) {
    EncoderState& st = *self->state;
    GstVideoEncoder* enc = GST_VIDEO_ENCODER(self);

    // The packet's data moves into the output buffer below, which resets its fields.
    const int64_t codecDts = pkt->dts == AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    GstVideoCodecFrame* frame = nullptr;
    // A matched entry is erased; gst_video_encoder_get_frame returns a reference, which
    // finish_frame consumes.
    if (auto it = st.framesByPts.find(pkt->pts); it != st.framesByPts.end()) {
        frame = gst_video_encoder_get_frame(enc, static_cast<int>(it->second));
        st.framesByPts.erase(it);
    }
    if (!frame) {
        GST_WARNING_OBJECT(self, "packet pts %" G_GINT64_FORMAT " matches no frame", pkt->pts);
        // Without a match, the oldest pending frame takes the packet so output keeps flowing.
        frame = gst_video_encoder_get_oldest_frame(enc);
    }
    // With no pending frame at all, the packet is discarded.
    if (!frame) {
        av_packet_unref(pkt);
        return GST_FLOW_OK;
    }

    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
    const bool prependHeader = key && st.entry->globalHeader && !st.header.empty();
    if (prependHeader) {
        // Stream headers in front of every key frame: decodable from any key frame whatever
        // the container, while codec_data serves the containers that want it out of band.
        const gsize size = st.header.size() + static_cast<gsize>(pkt->size);
        // This path copies the header and then the payload, so the packet itself is not kept and
        // is unreffed below.
        GstBuffer* buf = gst_buffer_new_allocate(nullptr, size, nullptr);
        gst_buffer_fill(buf, 0, st.header.data(), st.header.size());
        gst_buffer_fill(buf, st.header.size(), pkt->data, static_cast<gsize>(pkt->size));
        frame->output_buffer = buf;
    } else {
        // Without a header, the packet's reference moves into a packet owned by the buffer, so the
        // payload is wrapped instead of copied and FreePacket releases it.
        AVPacket* owned = av_packet_alloc();
        av_packet_move_ref(owned, pkt);
        frame->output_buffer = gst_buffer_new_wrapped_full(
            GST_MEMORY_FLAG_READONLY, owned->data, static_cast<gsize>(owned->size), 0,
            static_cast<gsize>(owned->size), owned, FreePacket);
    }
    // Leaves st.packet empty for the next receive; after the move above it already holds nothing.
    av_packet_unref(pkt);

    if (key)
        GST_VIDEO_CODEC_FRAME_SET_SYNC_POINT(frame);
    else
        GST_VIDEO_CODEC_FRAME_UNSET_SYNC_POINT(frame);

    // Without B-frames, packets leave in input order and DTS equals PTS.
    GstClockTime dts = frame->pts;
    if (st.context->max_b_frames > 0) {
        // Example at 25 fps: codec DTS tick 4 is 160 ms, a frame with PTS 150 ms clamps it to 150
        // ms, and a later DTS of 140 ms is raised to that 150 ms.
        dts = TimeFromCodec(st, codecDts);
        // Input timestamps need not sit on the tick grid: keep DTS <= PTS and monotonic.
        if (GST_CLOCK_TIME_IS_VALID(frame->pts) &&
            (!GST_CLOCK_TIME_IS_VALID(dts) || dts > frame->pts))
            dts = frame->pts;
        if (GST_CLOCK_TIME_IS_VALID(st.lastDts) && GST_CLOCK_TIME_IS_VALID(dts) && dts < st.lastDts)
            dts = st.lastDts;
    }
    frame->dts = dts;
    // Remembered for the monotonic check of the next packet.
    st.lastDts = dts;
    return gst_video_encoder_finish_frame(enc, frame);
}

// Pulls every packet the codec has ready; EAGAIN means it needs more input and EOF that a drain is
// complete, and both end the loop normally.
GstFlowReturn ReceivePackets(RvAvcodecVideoEnc* self) {
    EncoderState& st = *self->state;
    for (;;) {
        const int rc = avcodec_receive_packet(st.context.get(), st.packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return GST_FLOW_OK;
        if (rc < 0) {
            GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("%s encoding failed.", st.entry->description),
                              ("avcodec_receive_packet: %s", AvError(rc).c_str()));
            return GST_FLOW_ERROR;
        }
        // A downstream flow result other than OK stops the loop; any remaining packets stay inside
        // the codec.
        const GstFlowReturn flow = PushPacket(self, st.packet.get());
        if (flow != GST_FLOW_OK)
            return flow;
    }
}

// Sends end-of-stream to the codec and pushes what it still holds; the context is reopened
// lazily should more frames follow.
GstFlowReturn Drain(RvAvcodecVideoEnc* self) {
    EncoderState& st = *self->state;
    // There is nothing to drain without a context, or once it has already been drained, since a
    // second end-of-stream would be sent to a finished codec.
    if (!st.context || st.needsOpen)
        return GST_FLOW_OK;
    // Set before sending, so the context is reopened at the next frame even when this drain fails.
    st.needsOpen = true;
    const int rc = avcodec_send_frame(st.context.get(), nullptr);
    // EOF means the codec had already reached end of stream and is not treated as a failure.
    if (rc < 0 && rc != AVERROR_EOF) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("%s encoding failed.", st.entry->description),
                          ("avcodec_send_frame(flush): %s", AvError(rc).c_str()));
        return GST_FLOW_ERROR;
    }
    return ReceivePackets(self);
}

// Both tables are always built, and compressRange decides whether they are used. Example: luma 0 →
// 16 and 255 → 235; chroma 0 → 16, 128 → 128 and 255 → 240.
void PrepareRangeTables(EncoderState& st) {
    st.compressRange = st.input->info.colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    for (int v = 0; v < 256; ++v) {
        st.lumaLut[v] = static_cast<uint8_t>(std::lround(16.0 + v * 219.0 / 255.0));
        st.chromaLut[v] = static_cast<uint8_t>(std::lround(128.0 + (v - 128) * 224.0 / 255.0));
    }
}

// Pools for pictures of the input's format: rows aligned for SIMD, and room below the last row
// as av_frame_get_buffer() leaves it.
void PreparePlanePools(EncoderState& st) {
    const GstVideoInfo& info = st.input->info;
    for (guint c = 0; c < st.planes.size(); ++c) {
        PlanePool& plane = st.planes[c];
        // Resetting first drops the previous format's pool; components the input lacks keep no
        // pool.
        plane = PlanePool{};
        if (c >= GST_VIDEO_INFO_N_COMPONENTS(&info))
            continue;
        const int width = GST_VIDEO_INFO_COMP_WIDTH(&info, c);
        const int height = GST_VIDEO_INFO_COMP_HEIGHT(&info, c);
        // Example for 720×576 I420: luma rows are 768 bytes and buffers 768 × 576 + 64 = 442432
        // bytes; each chroma plane gets 384 × 288 + 64 = 110656.
        plane.linesize = FFALIGN(width, 64);
        const std::size_t size = static_cast<std::size_t>(plane.linesize) *
                                     static_cast<std::size_t>(FFALIGN(height, 32)) +
                                 64;
        plane.pool.reset(av_buffer_pool_init(size, nullptr));
    }
}

// Fills the frame's planes from the pools; returns false when a component has no pool or its pool
// gives no buffer.
bool CopyToAvFrame(const EncoderState& st, const GstVideoFrame& vframe, AVFrame* f) {
    // libavcodec reads the planes through extended_data, so it must point at data.
    f->extended_data = f->data;
    for (guint c = 0; c < GST_VIDEO_FRAME_N_COMPONENTS(&vframe) && c < 3; ++c) {
        const PlanePool& plane = st.planes[c];
        f->buf[c] = plane.pool ? av_buffer_pool_get(plane.pool.get()) : nullptr;
        if (!f->buf[c])
            return false;
        f->data[c] = f->buf[c]->data;
        f->linesize[c] = plane.linesize;
        const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_COMP_DATA(&vframe, c));
        const int srcStride = GST_VIDEO_FRAME_COMP_STRIDE(&vframe, c);
        // Row width in bytes: component width times pixel stride, so packed formats copy whole
        // pixels.
        const int width =
            GST_VIDEO_FRAME_COMP_WIDTH(&vframe, c) * GST_VIDEO_FRAME_COMP_PSTRIDE(&vframe, c);
        const int height = GST_VIDEO_FRAME_COMP_HEIGHT(&vframe, c);
        // Input without full range is copied plane by plane with libav's copy, which handles the
        // differing strides.
        if (!st.compressRange) {
            av_image_copy_plane(f->data[c], f->linesize[c], src, srcStride, width, height);
            continue;
        }
        // Component 0 is luma and uses the 16–235 table; the others use the chroma table.
        const std::array<uint8_t, 256>& lut = c == 0 ? st.lumaLut : st.chromaLut;
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = src + static_cast<std::ptrdiff_t>(y) * srcStride;
            uint8_t* out = f->data[c] + static_cast<std::ptrdiff_t>(y) * f->linesize[c];
            for (int x = 0; x < width; ++x)
                out[x] = lut[in[x]];
        }
    }
    return true;
}

// The codec works on its own copy of the picture, and holds frames back for B-frames and its
// rate control: without this the base class would keep every such frame's input picture alive
// beside that copy until the frame is finished. Its timestamps, flags and metadata stay.
void ReleaseInputPicture(GstVideoCodecFrame* frame) {
    // A frame without an input buffer has no picture to release.
    if (!frame->input_buffer)
        return;
    // A buffer without memory that keeps flags, timestamps and metas, so the base class still has
    // them when the frame is finished.
    GstBuffer* header = gst_buffer_new();
    if (!gst_buffer_copy_into(header, frame->input_buffer,
                              GstBufferCopyFlags(GST_BUFFER_COPY_FLAGS |
                                                 GST_BUFFER_COPY_TIMESTAMPS | GST_BUFFER_COPY_META),
                              0, static_cast<gsize>(-1))) {
        gst_buffer_unref(header);
        return; // the picture stays: nothing is lost, only memory
    }
    gst_buffer_unref(frame->input_buffer);
    frame->input_buffer = header;
}

// --- GstVideoEncoder virtual methods (streaming thread unless noted) ---

gboolean EncStart(GstVideoEncoder* enc) {
    // Any state left from an earlier run is replaced, so each start begins with no context, an
    // empty map and sentinel timestamps.
    RvAvcodecVideoEnc* self = Self(enc);
    delete self->state;
    self->state = new EncoderState();
    return TRUE;
}

gboolean EncStop(GstVideoEncoder* enc) {
    RvAvcodecVideoEnc* self = Self(enc);
    // Deleting the state releases what its members hold, the codec context among them.
    delete self->state;
    self->state = nullptr;
    return TRUE;
}

gboolean EncSetFormat(GstVideoEncoder* enc, GstVideoCodecState* input) {
    RvAvcodecVideoEnc* self = Self(enc);
    // set_format can arrive without start having created the state, so it is created here.
    if (!self->state)
        self->state = new EncoderState();
    EncoderState& st = *self->state;
    // Frames of the old format leave with the old settings.
    if (st.context && Drain(self) != GST_FLOW_OK)
        return FALSE;
    // Entries left from the old context cannot match the packets of the new one.
    st.framesByPts.clear();

    // Property changes take effect here: this snapshot is what OpenContext uses, including every
    // reopen after a drain, until the next set_format.
    st.settings = SnapshotSettings(self);
    st.entry = &reelvane::avcodec::Entry(st.settings.codec);
    // Takes its own reference to the input state; the reset releases the previous one.
    st.input.reset(gst_video_codec_state_ref(input));
    PrepareRangeTables(st);
    PreparePlanePools(st);
    // Opened before set_output_state, so the codec's header is known when codec_data is set.
    if (!OpenContext(self))
        return FALSE;

    // Output caps come from the codec table; the base class takes size, rate and similar fields
    // from the input state given as reference.
    GstVideoCodecState* output =
        gst_video_encoder_set_output_state(enc, reelvane::avcodec::MakeSrcCaps(*st.entry), input);
    // Byte-stream H.264 carries its parameter sets in band only.
    if (!st.header.empty() && st.entry->kind != CodecKind::H264)
        output->codec_data = gst_buffer_new_memdup(st.header.data(), st.header.size());
    // The base class keeps its own reference to the output state.
    gst_video_codec_state_unref(output);

    // The B-frame count the opened codec actually uses, which stays 0 for codecs without
    // reordering whatever the property says.
    const int reorder = st.context->max_b_frames;
    const GstClockTime frameDuration =
        gst_util_uint64_scale(GST_SECOND, input->info.fps_d, input->info.fps_n);
    // Example: 25 fps with 2 B-frames gives 40 ms × 3 = 120 ms of latency.
    const GstClockTime latency = frameDuration * static_cast<guint64>(reorder + 1);
    // With B-frames the first DTS lies up to `reorder + 1` frames before the first PTS; the
    // base class shifts timestamps (and the segment, so running times stay put) to make room.
    // Keep the shift small: libavformat-based muxers write buffer timestamps as they are.
    gst_video_encoder_set_min_pts(enc, reorder > 0 ? latency : GST_CLOCK_TIME_NONE);
    gst_video_encoder_set_latency(enc, latency, latency);
    // Negotiates the new caps with downstream now instead of waiting for the first output.
    return gst_video_encoder_negotiate(enc);
}

GstFlowReturn EncHandleFrame(GstVideoEncoder* enc, GstVideoCodecFrame* frame) {
    RvAvcodecVideoEnc* self = Self(enc);
    EncoderState* st = self->state;
    // Frames that arrive before a successful set_format are refused.
    if (!st || !st->input) {
        gst_video_codec_frame_unref(frame);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    // Reopens after a drain or flush, or retries a context that failed to open, with the snapshot
    // from the last set_format.
    if ((st->needsOpen || !st->context) && !OpenContext(self)) {
        gst_video_codec_frame_unref(frame);
        return GST_FLOW_ERROR;
    }
    AVCodecContext* ctx = st->context.get();

    FramePtr av(av_frame_alloc());
    av->format = ctx->pix_fmt;
    av->width = ctx->width;
    av->height = ctx->height;
    GstVideoFrame vframe;
    if (!gst_video_frame_map(&vframe, &st->input->info, frame->input_buffer, GST_MAP_READ)) {
        gst_video_codec_frame_unref(frame);
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("Could not read an input frame."), (nullptr));
        return GST_FLOW_ERROR;
    }
    const bool copied = CopyToAvFrame(*st, vframe, av.get());
    // The buffer flags are read while the buffer is at hand, for the interlace fields set further
    // down.
    const GstVideoBufferFlags flags =
        static_cast<GstVideoBufferFlags>(GST_BUFFER_FLAGS(frame->input_buffer));
    gst_video_frame_unmap(&vframe);
    if (!copied) {
        gst_video_codec_frame_unref(frame);
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("Out of memory."), (nullptr));
        return GST_FLOW_ERROR;
    }

    // libavcodec wants strictly increasing ticks; timestamps off the grid or missing are
    // moved to the next free tick.
    int64_t pts =
        GST_CLOCK_TIME_IS_VALID(frame->pts) ? CodecFromTime(*st, frame->pts) : st->lastPts + 1;
    // Example: with last tick 5, a PTS that rounds to 5 becomes 6, and a missing PTS after tick 5
    // also becomes 6.
    if (st->lastPts != std::numeric_limits<int64_t>::min() && pts <= st->lastPts)
        pts = st->lastPts + 1;
    st->lastPts = pts;
    av->pts = pts;

    // A forced key frame asks the codec for an intra picture; PushPacket takes the sync flag from
    // the packet, not from this request.
    if (GST_VIDEO_CODEC_FRAME_IS_FORCE_KEYFRAME(frame))
        av->pict_type = AV_PICTURE_TYPE_I;
    // Constant-quantiser coding also needs the quality set on each frame.
    if (st->settings.qscale > 0 && !st->entry->fixedRate)
        av->quality = ctx->global_quality;
    const GstVideoInfo& info = st->input->info;
    // Interleaved streams are interlaced throughout, with the field order from the caps; in other
    // interlace modes each buffer's flags decide both.
    if (GST_VIDEO_INFO_IS_INTERLACED(&info)) {
        const bool interlaced =
            GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_INTERLEAVED ||
            (flags & GST_VIDEO_BUFFER_FLAG_INTERLACED) != 0;
        av->interlaced_frame = interlaced ? 1 : 0;
        av->top_field_first =
            GST_VIDEO_INFO_INTERLACE_MODE(&info) == GST_VIDEO_INTERLACE_MODE_INTERLEAVED
                ? GST_VIDEO_INFO_FIELD_ORDER(&info) != GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST
                : (flags & GST_VIDEO_BUFFER_FLAG_TFF) != 0;
    }

    // Recorded before the frame is let go, so PushPacket can find it by this tick.
    st->framesByPts[pts] = frame->system_frame_number;
    ReleaseInputPicture(frame);
    // The base class keeps its own reference in its frame list until finish_frame.
    gst_video_codec_frame_unref(frame);

    const int rc = avcodec_send_frame(ctx, av.get());
    if (rc < 0) {
        GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("%s encoding failed.", st->entry->description),
                          ("avcodec_send_frame: %s", AvError(rc).c_str()));
        return GST_FLOW_ERROR;
    }
    // Packets may belong to earlier frames; with B-frames or lookahead none may be ready yet.
    return ReceivePackets(self);
}

GstFlowReturn EncFinish(GstVideoEncoder* enc) {
    RvAvcodecVideoEnc* self = Self(enc);
    // At end of stream, everything the codec still holds is pushed before the base class finishes.
    return self->state ? Drain(self) : GST_FLOW_OK;
}

gboolean EncFlush(GstVideoEncoder* enc) {
    RvAvcodecVideoEnc* self = Self(enc);
    if (EncoderState* st = self->state) {
        // libavcodec's MPEG-family encoders cannot be flushed; start a fresh context.
        st->context.reset();
        st->needsOpen = true;
        st->framesByPts.clear();
        // Tick and DTS history restart, so frames after a seek are not pushed past the old
        // timestamps.
        st->lastPts = std::numeric_limits<int64_t>::min();
        st->lastDts = GST_CLOCK_TIME_NONE;
    }
    return TRUE;
}

// Any thread (caps queries).
GstCaps* EncGetCaps(GstVideoEncoder* enc, GstCaps* filter) {
    // The caps follow the codec property as it is now, so they can change before the next
    // set_format.
    const Settings s = SnapshotSettings(Self(enc));
    GstCaps* own = reelvane::avcodec::MakeSinkCaps(reelvane::avcodec::Entry(s.codec));
    // With no encoder in this libavcodec, empty caps make negotiation fail before any open is
    // attempted.
    if (!own)
        return gst_caps_new_empty();
    // Combines the codec's raw caps with what the peers allow and with the filter.
    GstCaps* result = gst_video_encoder_proxy_getcaps(enc, own, filter);
    gst_caps_unref(own);
    return result;
}

gboolean EncProposeAllocation(GstVideoEncoder* enc, GstQuery* query) {
    // Announcing video meta lets upstream send frames with its own strides and offsets, which
    // gst_video_frame_map reads from the meta.
    gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
    return GST_VIDEO_ENCODER_CLASS(rv_avcodec_video_enc_parent_class)
        ->propose_allocation(enc, query);
}

// --- GObject ---

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    // Values are only stored here; the codec sees them at the next set_format.
    RvAvcodecVideoEnc* self = Self(object);
    LockSettings(self);
    Settings& s = *self->settings;
    switch (id) {
    case PROP_CODEC:
        s.codec = static_cast<CodecKind>(g_value_get_enum(value));
        break;
    case PROP_BITRATE:
        s.bitrateKbps = g_value_get_uint(value);
        break;
    case PROP_MIN_BITRATE:
        s.minBitrateKbps = g_value_get_uint(value);
        break;
    case PROP_MAX_BITRATE:
        s.maxBitrateKbps = g_value_get_uint(value);
        break;
    case PROP_BUFFER_SIZE:
        s.bufferSizeKbit = g_value_get_uint(value);
        break;
    case PROP_GOP_SIZE:
        s.gopSizeFrames = g_value_get_int(value);
        break;
    case PROP_MAX_B_FRAMES:
        s.maxBFrames = g_value_get_int(value);
        break;
    case PROP_QSCALE:
        s.qscale = g_value_get_int(value);
        break;
    case PROP_THREADS:
        s.threads = g_value_get_int(value);
        break;
    case PROP_PRESET:
        // A NULL string is stored as empty, which leaves the choice to the codec.
        s.preset = g_value_get_string(value) ? g_value_get_string(value) : "";
        break;
    case PROP_PROFILE:
        s.profile = g_value_get_string(value) ? g_value_get_string(value) : "";
        break;
    case PROP_SUBPEL_REFINE:
        s.subpelRefine = g_value_get_int(value);
        break;
    case PROP_LOOKAHEAD:
        s.lookahead = g_value_get_int(value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
    UnlockSettings(self);
}

// g_value_set_string copies the string, so the c_str pointers need not outlive the lock.
void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    RvAvcodecVideoEnc* self = Self(object);
    LockSettings(self);
    const Settings& s = *self->settings;
    switch (id) {
    case PROP_CODEC:
        g_value_set_enum(value, static_cast<gint>(s.codec));
        break;
    case PROP_BITRATE:
        g_value_set_uint(value, s.bitrateKbps);
        break;
    case PROP_MIN_BITRATE:
        g_value_set_uint(value, s.minBitrateKbps);
        break;
    case PROP_MAX_BITRATE:
        g_value_set_uint(value, s.maxBitrateKbps);
        break;
    case PROP_BUFFER_SIZE:
        g_value_set_uint(value, s.bufferSizeKbit);
        break;
    case PROP_GOP_SIZE:
        g_value_set_int(value, s.gopSizeFrames);
        break;
    case PROP_MAX_B_FRAMES:
        g_value_set_int(value, s.maxBFrames);
        break;
    case PROP_QSCALE:
        g_value_set_int(value, s.qscale);
        break;
    case PROP_THREADS:
        g_value_set_int(value, s.threads);
        break;
    case PROP_PRESET:
        g_value_set_string(value, s.preset.c_str());
        break;
    case PROP_PROFILE:
        g_value_set_string(value, s.profile.c_str());
        break;
    case PROP_SUBPEL_REFINE:
        g_value_set_int(value, s.subpelRefine);
        break;
    case PROP_LOOKAHEAD:
        g_value_set_int(value, s.lookahead);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
        break;
    }
    UnlockSettings(self);
}

// Frees the heap blocks made in init and start before chaining up.
void Finalize(GObject* object) {
    RvAvcodecVideoEnc* self = Self(object);
    delete self->state;
    self->state = nullptr;
    delete self->settings;
    self->settings = nullptr;
    G_OBJECT_CLASS(rv_avcodec_video_enc_parent_class)->finalize(object);
}

} // namespace

static void rv_avcodec_video_enc_class_init(RvAvcodecVideoEncClass* klass) {
    GObjectClass* gobjectClass = G_OBJECT_CLASS(klass);
    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    GstVideoEncoderClass* encClass = GST_VIDEO_ENCODER_CLASS(klass);

    gobjectClass->set_property = SetProperty;
    gobjectClass->get_property = GetProperty;
    gobjectClass->finalize = Finalize;

    // GST_PARAM_MUTABLE_READY marks each property as changeable only up to the READY state.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                GST_PARAM_MUTABLE_READY);
    g_object_class_install_property(gobjectClass, PROP_CODEC,
                                    g_param_spec_enum("codec", "Codec",
                                                      "Video codec to encode with",
                                                      reelvane::avcodec::CodecKindGetType(),
                                                      static_cast<gint>(kDefaultCodec), flags));
    g_object_class_install_property(gobjectClass, PROP_BITRATE,
                                    g_param_spec_uint("bitrate", "Bit rate",
                                                      "Target bit rate in kbit/s (not for DV)", 1,
                                                      1000000, kDefaultBitrateKbps, flags));
    g_object_class_install_property(
        gobjectClass, PROP_MIN_BITRATE,
        g_param_spec_uint("min-bitrate", "Minimum bit rate",
                          "Lowest bit rate in kbit/s, 0 = no lower bound", 0, 1000000, 0, flags));
    g_object_class_install_property(gobjectClass, PROP_MAX_BITRATE,
                                    g_param_spec_uint("max-bitrate", "Maximum bit rate",
                                                      "Peak bit rate in kbit/s, 0 = no upper bound",
                                                      0, 1000000, 0, flags));
    g_object_class_install_property(
        gobjectClass, PROP_BUFFER_SIZE,
        g_param_spec_uint("buffer-size", "Rate-control buffer",
                          "Rate-control (VBV) buffer in kbit, 0 = chosen from max-bitrate", 0,
                          2000000, 0, flags));
    g_object_class_install_property(gobjectClass, PROP_GOP_SIZE,
                                    g_param_spec_int("gop-size", "GOP size",
                                                     "Frames between key frames, 0 = intra only", 0,
                                                     600, kDefaultGopSizeFrames, flags));
    g_object_class_install_property(
        gobjectClass, PROP_MAX_B_FRAMES,
        g_param_spec_int("max-b-frames", "Max B-frames",
                         "B-frames between reference frames (MPEG-1/2/4 and H.264)", 0, 16, 0,
                         flags));
    g_object_class_install_property(
        gobjectClass, PROP_QSCALE,
        g_param_spec_int("qscale", "Fixed quantiser",
                         "Constant quantiser 1 (best) to 31 instead of a bit rate, 0 = off", 0, 31,
                         0, flags));
    g_object_class_install_property(gobjectClass, PROP_THREADS,
                                    g_param_spec_int("threads", "Threads",
                                                     "Encoder threads, 0 = one per core", 0, 64, 0,
                                                     flags));
    g_object_class_install_property(
        gobjectClass, PROP_PRESET,
        g_param_spec_string("preset", "Speed preset",
                            "H.264 only: x264's speed preset (ultrafast ... placebo), empty = "
                            "medium",
                            "", flags));
    g_object_class_install_property(
        gobjectClass, PROP_PROFILE,
        g_param_spec_string("profile", "Profile",
                            "H.264 only: baseline, main or high, empty = as the input needs", "",
                            flags));
    g_object_class_install_property(
        gobjectClass, PROP_SUBPEL_REFINE,
        g_param_spec_int("subpel-refine", "Subpixel refinement",
                         "H.264 only: x264's subpixel motion refinement, 0 (none) to 11, -1 = as "
                         "the preset has it",
                         -1, 11, -1, flags));
    g_object_class_install_property(
        gobjectClass, PROP_LOOKAHEAD,
        g_param_spec_int("lookahead", "Rate control lookahead",
                         "H.264 only: frames x264's rate control looks ahead (each one a picture "
                         "held), 0 to 250, -1 = as the preset has it",
                         -1, 250, -1, flags));

    // The templates list every codec's caps, and EncGetCaps narrows them to the chosen codec at
    // run time; the templates keep their own references, hence the unrefs afterwards.
    GstCaps* sinkCaps = reelvane::avcodec::MakeSinkTemplateCaps();
    GstCaps* srcCaps = reelvane::avcodec::MakeSrcTemplateCaps();
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, sinkCaps));
    gst_element_class_add_pad_template(
        elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, srcCaps));
    gst_caps_unref(sinkCaps);
    gst_caps_unref(srcCaps);
    gst_element_class_set_static_metadata(
        elementClass, "libavcodec video encoder", "Codec/Encoder/Video",
        "Encodes MPEG-1/2, MPEG-4 part 2, FLV1, WMV1/2, DV and H.264 video with libavcodec",
        "Reelvane");

    // set_format drains and reopens, handle_frame encodes, finish drains at end of stream, and
    // flush drops the context.
    encClass->start = EncStart;
    encClass->stop = EncStop;
    encClass->set_format = EncSetFormat;
    encClass->handle_frame = EncHandleFrame;
    encClass->finish = EncFinish;
    encClass->flush = EncFlush;
    encClass->getcaps = EncGetCaps;
    encClass->propose_allocation = EncProposeAllocation;
}

static void rv_avcodec_video_enc_init(RvAvcodecVideoEnc* self) {
    LockSettings(self); // streaming threads read them under the lock
    self->settings = new Settings();
    UnlockSettings(self);
    // There is no state until start or set_format creates one.
    self->state = nullptr;
}

bool RegisterAvcodecVideoEncoder() {
    // A C++ static rather than g_once: run threads register it when they first build a chain,
    // and ThreadSanitizer sees this guard's order (GLib's futex it cannot).
    static const bool registered = [] {
        GST_DEBUG_CATEGORY_INIT(rv_avcodec_venc_debug, "rvavcodecvenc", 0,
                                "libavcodec video encoder");
        // libavutil keeps a single log callback for the whole process, so the one set here serves
        // every libavcodec user until something replaces it.
        av_log_set_callback(LogFromAvcodec);
        // Registered without a plugin, under the element name pipelines use.
        return gst_element_register(nullptr, "rvavcodecvenc", GST_RANK_NONE,
                                    rv_avcodec_video_enc_get_type()) != FALSE;
    }();
    return registered;
}
