/*
 * Wraps an empty GStreamer bin as a filter that encodes raw video and audio into one FLV file. The
 * setters only store the file name and settings, and only until the bin is built. PrepareForRun
 * calls Build once. Build looks at which ghost inputs are linked and adds a chain for each linked
 * one: video through an FLV1 encoder, audio through MP3, both into flvmux and then a filesink. A
 * failed build posts an error on the bin but still returns S_OK, so the failure arrives through
 * the bus.
 */
#include "platform/media/FlvEncoderFilter.h"

#include "platform/media/detail/Caps.h"
#include "platform/media/detail/Encoders.h"
#include "platform/media/detail/GstRef.h"

#include <QFile>

#include <algorithm>
#include <initializer_list>

namespace media {

namespace {

GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

// Takes over the caps. The holder releases them on return whether or not the capsfilter was made,
// so callers pass freshly created caps and never touch them again.
GstElement* MakeCapsFilter(GstCaps* adopted) {
    const detail::GstCapsRef caps(adopted);
    GstElement* f = Make("capsfilter");
    if (f)
        g_object_set(f, "caps", caps.get(), nullptr);
    return f;
}

/// MP3 has bit rates of 32..320 kbit/s at 32 kHz and above and 8..160 below.
int Mp3Kbps(int kbps, int sampleRate) {
    // For example, 400 at 44100 Hz becomes 320, 256 at 22050 Hz becomes 160, and 4 at 11025 Hz
    // becomes 8.
    return sampleRate >= 32000 ? std::clamp(kbps, 32, 320) : std::clamp(kbps, 8, 160);
}

} // namespace

FlvEncoderFilter::FlvEncoderFilter()
    : GstFilter(gst_bin_new(nullptr), FlvClsid::Encoder) {
    // The bin starts with only its raw inputs, which are published as pins so they can be
    // connected before anything is built.
    GstElement* bin = Element();
    detail::AddRawVideoAudioInputs(bin);
    RefreshPins();
}

HRESULT FlvEncoderFilter::SetFileName(const QString& fileName) {
    // Once built_ is set the name is fixed, because Build has already given it to the filesink or
    // given up.
    if (fileName.isEmpty() || built_)
        return E_INVALIDARG;
    fileName_ = fileName;
    return S_OK;
}

HRESULT FlvEncoderFilter::GetCurFile(QString& fileName) const {
    // The name is copied out even when it is empty, so callers get an empty string together with
    // E_FAIL.
    fileName = fileName_;
    return fileName_.isEmpty() ? E_FAIL : S_OK;
}

HRESULT FlvEncoderFilter::SetVideoSettings(const FlvSettingsRecord* record) {
    if (!record || built_ || record->bitrate < 1)
        return E_INVALIDARG;
    settings_.videoKbps = record->bitrate;
    return S_OK;
}

HRESULT FlvEncoderFilter::SetAudioSettings(const FlvSettingsRecord* record) {
    if (!record || built_ || record->bitrate < 1)
        return E_INVALIDARG;
    // The rate is checked before anything is stored, so a rejected record leaves all audio fields
    // unchanged.
    const int rate = SampleRateOfFlags(record->flags);
    if (rate == 5512)
        return E_INVALIDARG; // MP3 has no 5.5 kHz form
    settings_.audioKbps = Mp3Kbps(record->bitrate, rate);
    settings_.sampleRate = rate;
    // Only bit 0 sets the channel count. Flags 0x9 give 22050 Hz stereo.
    settings_.channels = (record->flags & FlvAudio::Stereo) ? 2 : 1;
    return S_OK;
}

int FlvEncoderFilter::SampleRateOfFlags(std::int32_t flags) {
    // The masked value can only be 0x0, 0x4, 0x8 or 0xC, so default is exactly Rate44100; flags
    // 0xD mask to 0xC and give 44100.
    switch (flags & FlvAudio::RateMask) {
    case FlvAudio::Rate5512:
        return 5512;
    case FlvAudio::Rate11025:
        return 11025;
    case FlvAudio::Rate22050:
        return 22050;
    default:
        return 44100;
    }
}

HRESULT FlvEncoderFilter::PrepareForConnect(detail::GstPin*) {
    // The branches are chosen from the links that exist when Build runs, so no link may be added
    // afterwards.
    return built_ ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT FlvEncoderFilter::PrepareForRun() {
    if (built_)
        return S_OK;
    const HRESULT hr = Build();
    if (Failed(hr)) {
        // The run ends with this message instead of waiting for a file that is never written.
        const QString why = fileName_.isEmpty()
                                ? QStringLiteral("FLV encoder: no output file name was given")
                                : QStringLiteral("FLV encoder: the FLV1 or MP3 encoder or the FLV "
                                                 "multiplexer is not available");
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_NOT_IMPLEMENTED,
                                            why.toUtf8().constData());
        gst_element_post_message(
            Element(), gst_message_new_error(GST_OBJECT(Element()), error, "FLV encoder"));
        g_error_free(error);
    }
    // S_OK even after a failed build, so the graph still starts and the posted error ends the run.
    return S_OK;
}

HRESULT FlvEncoderFilter::Build() {
    // Set first so that every exit, failures included, counts as built: later setters and
    // connections are refused and PrepareForRun never retries.
    built_ = true;
    if (fileName_.isEmpty())
        return E_FAIL;
    GstElement* bin = Element();
    detail::GstRef<GstPad> videoGhost(gst_element_get_static_pad(bin, "video"));
    detail::GstRef<GstPad> audioGhost(gst_element_get_static_pad(bin, "audio"));
    const bool haveVideo = gst_pad_is_linked(videoGhost.get());
    const bool haveAudio = gst_pad_is_linked(audioGhost.get());
    if (!haveVideo && !haveAudio)
        return S_OK; // nothing reaches the filter; nothing is written

    GstElement* mux = Make("flvmux");
    GstElement* sink = Make("filesink");
    // Neither element is in the bin yet, so whichever one was made must be released here.
    if (!mux || !sink) {
        if (mux)
            gst_object_unref(mux);
        if (sink)
            gst_object_unref(sink);
        return E_FAIL;
    }
    // With sync and async off, the sink writes buffers as they arrive and does not wait on the
    // clock.
    g_object_set(sink, "location", QFile::encodeName(fileName_).constData(), "sync", FALSE, "async",
                 FALSE, nullptr);
    // From here the bin owns mux and sink, so later failures leave them in the bin instead of
    // releasing them.
    gst_bin_add_many(GST_BIN(bin), mux, sink, nullptr);
    if (!gst_element_link(mux, sink))
        return E_FAIL;

    // Links the elements in a row inside the bin, from the ghost pad to a pad of the muxer.
    auto chain = [&](std::initializer_list<GstElement*> elements, GstPad* ghost,
                     const char* muxPad) {
        bool ok = true;
        GstElement* previous = nullptr;
        for (GstElement* e : elements) {
            // A null entry means a factory could not make its element. The loop keeps going so
            // that every element that was made still goes into the bin and is owned by it.
            if (!e) {
                ok = false;
                continue;
            }
            gst_bin_add(GST_BIN(bin), e);
            if (ok && previous && !gst_element_link(previous, e))
                ok = false;
            previous = e;
        }
        if (!ok)
            return false;
        // Reached only when every entry was non-null, so the first element and previous both
        // exist.
        detail::GstRef<GstPad> first(gst_element_get_static_pad(*elements.begin(), "sink"));
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), first.get());
        detail::GstRef<GstPad> src(gst_element_get_static_pad(previous, "src"));
        // The muxer's request pad named "video" or "audio" receives the end of the chain.
        detail::GstRef<GstPad> target(gst_element_request_pad_simple(mux, muxPad));
        return target && gst_pad_link(src.get(), target.get()) == GST_PAD_LINK_OK;
    };

    if (haveVideo) {
        GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420",
                                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        const detail::ConvertStage stage = detail::MakeConvertStage(caps);
        if (!chain({stage.convert, stage.format, detail::MakeEncoderQueue(),
                    detail::MakeVideoEncoder("flv1", settings_.videoKbps), detail::MakeMuxQueue()},
                   videoGhost.get(), "video"))
            return E_FAIL;
    }
    if (haveAudio) {
        // The rate and channels come from the settings, so audioconvert and audioresample produce
        // exactly what the encoder is configured for.
        GstCaps* raw = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, settings_.sampleRate,
                                           "channels", G_TYPE_INT, settings_.channels, nullptr);
        // If lamemp3enc is missing, the null entry makes chain fail.
        GstElement* encoder = Make("lamemp3enc");
        if (encoder)
            g_object_set(encoder, "target", 1, "bitrate", settings_.audioKbps, "cbr", TRUE,
                         nullptr);
        // Left alone the encoder lowers the rate for low bit rates; the flags' rate is the file's.
        GstCaps* encoded =
            gst_caps_new_simple("audio/mpeg", "rate", G_TYPE_INT, settings_.sampleRate, nullptr);
        if (!chain({Make("audioconvert"), Make("audioresample"), MakeCapsFilter(raw), encoder,
                    MakeCapsFilter(encoded), Make("mpegaudioparse"), detail::MakeMuxQueue()},
                   audioGhost.get(), "audio"))
            return E_FAIL;
    }
    RefreshPins();
    return S_OK;
}

} // namespace media
