/*
 * Builds the encoding end of a pipeline: a video encoder and the queues before and after it.
 * MakeVideoEncoder tries our own libavcodec element first and keeps it only when its sink pad
 * offers formats for the codec. Otherwise it discards that element and falls back to the stock
 * one, on which only the average rate is set.
 */
#include "platform/media/detail/Encoders.h"

#include "platform/media/Graph.h"
#include "platform/media/detail/GstRef.h"

#include <string>

namespace media::detail {

namespace {

// The element was made for the codec, but only this libavcodec's build says whether it has it:
// the sink pad then offers no formats.
bool TakesPictures(GstElement* element) {
    const GstRef<GstPad> sink(gst_element_get_static_pad(element, "sink"));
    // Asked without a filter, so the answer is every format the pad could take; a missing pad
    // counts as taking none.
    const GstCapsRef caps(sink ? gst_pad_query_caps(sink.get(), nullptr) : nullptr);
    return caps && !gst_caps_is_empty(caps.get());
}

} // namespace

GstElement* MakeVideoEncoder(const char* codec, int kbps, int minKbps, int maxKbps, int gop) {
    EnsureOwnEncodersRegistered();
    if (GstElement* enc = gst_element_factory_make("rvavcodecvenc", nullptr)) {
        // Set before the check, because the formats the sink pad offers depend on the codec.
        gst_util_set_object_arg(G_OBJECT(enc), "codec", codec);
        if (TakesPictures(enc)) {
            g_object_set(enc, "bitrate", guint(kbps), "min-bitrate", guint(minKbps), "max-bitrate",
                         guint(maxKbps), nullptr);
            if (gop > 0)
                g_object_set(enc, "gop-size", gop, nullptr);
            return enc;
        }
        // Sinking the floating reference first makes this unref the last one, so the element is
        // destroyed.
        gst_object_unref(gst_object_ref_sink(enc));
    }
    // flv1 maps to avenc_flv; any other name is used unchanged, so h264 gives avenc_h264.
    const std::string stock =
        std::string("avenc_") + (std::string(codec) == "flv1" ? "flv" : codec);
    GstElement* enc = gst_element_factory_make(stock.c_str(), nullptr);
    if (enc)
        g_object_set(enc, "bitrate", kbps * 1000, nullptr);
    return enc;
}

GstElement* MakeEncoderQueue() {
    GstElement* q = gst_element_factory_make("queue", nullptr);
    if (q)
        g_object_set(q, "max-size-buffers", 1u, "max-size-bytes", 0u, "max-size-time", guint64(0),
                     nullptr);
    return q;
}

GstElement* MakeMuxQueue(GstClockTime limit) {
    GstElement* q = gst_element_factory_make("queue", nullptr);
    if (q)
        g_object_set(q, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                     guint64(limit), nullptr);
    return q;
}

} // namespace media::detail
