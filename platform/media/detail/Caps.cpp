/*
 * Translates between GStreamer caps and the program's MediaType records, and builds a videoconvert
 * plus capsfilter pair that steers conversion toward the input's own colorimetry.
 * CapsFromMediaType turns a MediaType into raw caps, and MediaTypeFromStructure and
 * MediaTypesFromCaps go the other way. Raw video names go through the kRawVideo table in both
 * directions, compressed formats through CompressedName, and containers become Stream types.
 * PreferInputColorimetry keeps per-converter state in a Preference, passes it to the converter's
 * streaming thread through HandOver, and lets ApplyPreference rewrite the filter's caps on each
 * caps event; MakeConvertStage wires the two elements together that way.
 */
#include "platform/media/detail/Caps.h"

#include "util/ThreadOrder.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <cstring>
#include <memory>

namespace media::detail {

namespace {

struct RawVideoName {
    const char* subtype;
    const char* gstFormat;
};
// Packed RGB names use the byte order in memory: 32-bit ARGB is B, G, R, A.
constexpr RawVideoName kRawVideo[] = {
    {"ARGB32", "BGRA"}, {"RGB32", "BGRx"}, {"RGB24", "BGR"}, {"I420", "I420"},
    {"YV12", "YV12"},   {"YUY2", "YUY2"},  {"UYVY", "UYVY"}, {"NV12", "NV12"},
};

// gst_structure_get_int fails for a missing field or a non-integer one such as a range, so those
// read as 0.
int IntField(const GstStructure* s, const char* name) {
    int v = 0;
    return gst_structure_get_int(s, name, &v) ? v : 0;
}

// Returns short codec names, for example video/mpeg with mpegversion 4 gives "MPEG4", and a
// missing mpegversion gives "MPEG0". Any name not listed passes through unchanged.
QString CompressedName(const GstStructure* s, const char* name) {
    if (!std::strcmp(name, "image/jpeg"))
        return QStringLiteral("MJPG");
    if (!std::strcmp(name, "video/x-h264"))
        return QStringLiteral("H264");
    if (!std::strcmp(name, "video/x-h265"))
        return QStringLiteral("H265");
    if (!std::strcmp(name, "video/mpeg"))
        return QStringLiteral("MPEG%1").arg(IntField(s, "mpegversion"));
    if (!std::strcmp(name, "video/x-flash-video"))
        return QStringLiteral("FLV1");
    if (!std::strcmp(name, "video/x-wmv"))
        return QStringLiteral("WMV%1").arg(IntField(s, "wmvversion"));
    if (!std::strcmp(name, "video/x-dv"))
        return QStringLiteral("DVSD");
    if (!std::strcmp(name, "audio/mpeg")) {
        const int version = IntField(s, "mpegversion");
        // A version-1 stream with layer 2 is MP2, and any other layer, including a missing one, is
        // MP3. Every other version, a missing one included, is taken as AAC.
        if (version == 1)
            return IntField(s, "layer") == 2 ? QStringLiteral("MP2") : QStringLiteral("MP3");
        return QStringLiteral("AAC");
    }
    if (!std::strcmp(name, "audio/x-ac3"))
        return QStringLiteral("AC3");
    if (!std::strcmp(name, "audio/x-vorbis"))
        return QStringLiteral("Vorbis");
    return QString::fromUtf8(name);
}

// The systemstream flag catches containers that share a media name with elementary streams, such
// as a video/mpeg system stream.
bool IsMuxedStream(const GstStructure* s, const char* name) {
    gboolean system = FALSE;
    if (gst_structure_get_boolean(s, "systemstream", &system) && system)
        return true;
    static const char* const kMuxed[] = {"video/x-msvideo", "video/quicktime", "video/x-matroska",
                                         "video/x-flv",     "application/ogg", "audio/x-wav",
                                         "video/mpegts",    "video/x-ms-asf"};
    for (const char* m : kMuxed)
        if (!std::strcmp(name, m))
            return true;
    // 12 is the length of "application/", so every application/ type counts as muxed.
    return std::strncmp(name, "application/", 12) == 0;
}

} // namespace

// Only 8-bit is unsigned. Any size not listed, such as 0 or 20, falls back to S16LE.
const char* PcmFormat(int bits) {
    switch (bits) {
    case 8:
        return "U8";
    case 24:
        return "S24LE";
    case 32:
        return "S32LE";
    default:
        return "S16LE";
    }
}

GstCapsRef CapsFromMediaType(const MediaType& type) {
    if (type.majorType == MajorType::Video) {
        const char* format = nullptr;
        for (const auto& raw : kRawVideo)
            if (type.subtype == QLatin1String(raw.subtype))
                format = raw.gstFormat;
        // An unknown subtype gives empty caps rather than ANY, so nothing can match it.
        if (!format)
            return GstCapsRef(gst_caps_new_empty());
        GstCaps* caps =
            gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
        // The size is set only when both dimensions are positive; otherwise width and height stay
        // unconstrained.
        if (type.width > 0 && type.height > 0)
            gst_caps_set_simple(caps, "width", G_TYPE_INT, type.width, "height", G_TYPE_INT,
                                std::abs(type.height), nullptr);
        if (type.frameRate > 0) {
            int n = 0, d = 1;
            // For example, 25.0 becomes 25/1.
            gst_util_double_to_fraction(type.frameRate, &n, &d);
            gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, n, d, nullptr);
        }
        return GstCapsRef(caps);
    }
    // Only PCM has raw audio caps; compressed audio falls through to empty caps.
    if (type.majorType == MajorType::Audio && type.subtype == QLatin1String("PCM")) {
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING,
                                            PcmFormat(type.bitsPerSample), "layout", G_TYPE_STRING,
                                            "interleaved", nullptr);
        if (type.samplesPerSec > 0)
            gst_caps_set_simple(caps, "rate", G_TYPE_INT, type.samplesPerSec, nullptr);
        if (type.channels > 0)
            gst_caps_set_simple(caps, "channels", G_TYPE_INT, type.channels, nullptr);
        return GstCapsRef(caps);
    }
    return GstCapsRef(gst_caps_new_empty());
}

MediaType MediaTypeFromStructure(const GstStructure* s) {
    MediaType t;
    const char* name = gst_structure_get_name(s);
    if (!std::strcmp(name, "video/x-raw")) {
        t.majorType = MajorType::Video;
        const char* format = gst_structure_get_string(s, "format");
        t.subtype = format ? QString::fromUtf8(format) : QString();
        // Formats in the table get the program's name, so BGRA becomes ARGB32. Others keep the
        // GStreamer name, for example NV21.
        for (const auto& raw : kRawVideo)
            if (format && !std::strcmp(format, raw.gstFormat))
                t.subtype = QString::fromLatin1(raw.subtype);
        if (format) {
            const GstVideoFormatInfo* info =
                gst_video_format_get_info(gst_video_format_from_string(format));
            // bitCount is set only for single-plane RGB: pixel stride 4 (BGRA) gives 32, and 3
            // (BGR) gives 24. YUV formats leave it at its default.
            if (info && GST_VIDEO_FORMAT_INFO_IS_RGB(info) && info->n_planes == 1)
                t.bitCount = info->pixel_stride[0] * 8;
        }
    } else if (!std::strcmp(name, "audio/x-raw")) {
        t.majorType = MajorType::Audio;
        t.subtype = QStringLiteral("PCM");
        if (const char* format = gst_structure_get_string(s, "format")) {
            const GstAudioFormatInfo* info =
                gst_audio_format_get_info(gst_audio_format_from_string(format));
            if (info)
                t.bitsPerSample = GST_AUDIO_FORMAT_INFO_WIDTH(info);
        }
    } else if (IsMuxedStream(s, name)) {
        t.majorType = MajorType::Stream;
        t.subtype = QString::fromUtf8(name);
    } else if (!std::strncmp(name, "video/", 6) || !std::strcmp(name, "image/jpeg")) {
        t.majorType = MajorType::Video;
        t.subtype = CompressedName(s, name);
    } else if (!std::strncmp(name, "audio/", 6)) {
        t.majorType = MajorType::Audio;
        t.subtype = CompressedName(s, name);
    } else {
        t.subtype = QString::fromUtf8(name);
    }
    if (t.majorType == MajorType::Video) {
        t.width = IntField(s, "width");
        t.height = IntField(s, "height");
        int n = 0, d = 0;
        // Both parts must be positive: this avoids a division by zero and ignores variable-rate
        // 0/1.
        if (gst_structure_get_fraction(s, "framerate", &n, &d) && n > 0 && d > 0) {
            t.frameRate = double(n) / d;
            // The frame time is in 100 ns units with integer division, so 30000/1001 gives
            // 10010000000 / 30000 = 333666.
            t.avgTimePerFrame100ns = gint64(10000000) * d / n;
        }
    } else if (t.majorType == MajorType::Audio) {
        t.channels = IntField(s, "channels");
        t.samplesPerSec = IntField(s, "rate");
    }
    return t;
}

// Null or ANY caps give no types. maxTypes bounds the number of distinct types kept, not the
// number of structures read.
std::vector<MediaType> MediaTypesFromCaps(const GstCaps* caps, int maxTypes) {
    std::vector<MediaType> types;
    if (!caps || gst_caps_is_any(caps))
        return types;
    const guint n = gst_caps_get_size(caps);
    for (guint i = 0; i < n && int(types.size()) < maxTypes; ++i) {
        MediaType t = MediaTypeFromStructure(gst_caps_get_structure(caps, i));
        bool seen = false;
        for (const auto& other : types)
            seen = seen || other == t;
        if (!seen)
            types.push_back(t);
    }
    return types;
}

namespace {

// What one converter's preference keeps between caps events; touched only by the probe, on the
// converter's streaming thread.
struct Preference {
    GstElement* filter; // owned by the bin that holds the converter
    GstCapsRef base;    // what the chain itself asks of the filter
    GstCapsRef applied; // what the preference last set on it

    // Destroy notify for the probe: the temporary unique_ptr deletes the Preference when the probe
    // is removed.
    static void Free(gpointer data) { std::unique_ptr<Preference>(static_cast<Preference*>(data)); }
};

GstPadProbeReturn ApplyPreference(GstPad*, GstPadProbeInfo* info, gpointer data) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    auto* p = static_cast<Preference*>(data);
    TakeOver(p);
    // The chain may have changed what it asks since the last picture format (a norm chosen
    // after building): whatever is on the filter now and was not set here is the new base.
    GstCaps* current = nullptr;
    g_object_get(p->filter, "caps", &current, nullptr);
    // A filter with no caps is treated as ANY.
    GstCapsRef now(current ? current : gst_caps_new_any());
    // On the first caps event applied is empty, so the filter's caps become the base. Later, caps
    // that differ from what this probe set mean the chain changed them.
    if (!p->applied || !gst_caps_is_equal(now.get(), p->applied.get()))
        p->base = std::move(now);

    GstCaps* in = nullptr;
    gst_event_parse_caps(event, &in);
    GstVideoInfo video;
    const GstStructure* s = in ? gst_caps_get_structure(in, 0) : nullptr;
    const char* colorimetry = s ? gst_structure_get_string(s, "colorimetry") : nullptr;
    GstCapsRef wanted = GstCapsRef::Ref(p->base.get());
    // The preference applies only when the input names a colorimetry, parses as YUV, has a known
    // range and has a BT.601 or BT.709 matrix. Otherwise wanted is the plain base, which also
    // clears an earlier preference.
    if (colorimetry && gst_video_info_from_caps(&video, in) && GST_VIDEO_INFO_IS_YUV(&video) &&
        video.colorimetry.range != GST_VIDEO_COLOR_RANGE_UNKNOWN &&
        (video.colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT601 ||
         video.colorimetry.matrix == GST_VIDEO_COLOR_MATRIX_BT709)) {
        // The input's own colorimetry first, anything the filter allows after it.
        GstCapsRef preferred(gst_caps_copy(p->base.get()));
        // For example, base "I420" and input colorimetry bt709 give "I420 with bt709" followed by
        // "I420". The first structure is tried first, and the second still allows anything the
        // base allowed.
        for (guint i = 0; i < gst_caps_get_size(preferred.get()); ++i)
            gst_structure_set(gst_caps_get_structure(preferred.get(), i), "colorimetry",
                              G_TYPE_STRING, colorimetry, nullptr);
        // gst_caps_append takes ownership of the caps it appends, so it gets a new reference and
        // base stays held.
        gst_caps_append(preferred.get(), gst_caps_ref(p->base.get()));
        wanted = std::move(preferred);
    }
    g_object_set(p->filter, "caps", wanted.get(), nullptr);
    // Remembered so that the next caps event can tell this probe's caps from ones the chain set.
    p->applied = std::move(wanted);
    return GST_PAD_PROBE_OK;
}

} // namespace

void PreferInputColorimetry(GstElement* convert, GstElement* capsFilter) {
    auto* preference = new Preference{capsFilter, {}, {}};
    HandOver(preference); // read on the streaming thread, through GLib's locks
    GstRef<GstPad> sink(gst_element_get_static_pad(convert, "sink"));
    // The probe sees downstream events on the converter's sink pad, so it runs before the
    // converter negotiates its output. The Preference is freed through Free with the probe.
    gst_pad_add_probe(sink.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, ApplyPreference, preference,
                      &Preference::Free);
}

ConvertStage MakeConvertStage(GstCaps* adopted) {
    // Adopting the caps at once releases them on every return path, the failure path included.
    GstCapsRef caps(adopted);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    if (!convert || !format) {
        for (GstElement* e : {convert, format})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        return {};
    }
    g_object_set(format, "caps", caps.get(), nullptr);
    PreferInputColorimetry(convert, format);
    return {convert, format};
}

} // namespace media::detail
