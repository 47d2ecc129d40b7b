/*
 * Turns raw video and audio into one multiplexed stream inside a single bin, built from settings
 * gathered beforehand. The constructor exposes the raw inputs and a "src" ghost pad with no
 * target. The setters only record values in settings_. Build runs once, when the output pin
 * connects or the graph runs: it asks PlanStandardMpeg for a plan, adds the planned muxer, chains
 * an encoding branch for each linked input into it, and only then points "src" at the muxer. After
 * Build every setter, SetOutputFormat and any later input connection are refused, so all
 * configuration must come first.
 */
#include "platform/media/StandardMpegFilter.h"

#include "platform/media/FilterRegistry.h"
#include "platform/media/StandardMpegPlan.h"
#include "platform/media/detail/Caps.h"
#include "platform/media/detail/Encoders.h"

#include <algorithm>
#include <vector>

#include <gst/gst.h>

namespace media {

using namespace StandardMpeg;

namespace {

// Null when the factory is not installed; callers check the result, mostly through chain's null
// test.
GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

// Consumes the caller's reference to caps, so callers pass freshly made caps inline without
// unreffing them.
GstElement* MakeCapsFilter(GstCaps* caps) {
    GstElement* f = Make("capsfilter");
    g_object_set(f, "caps", caps, nullptr);
    gst_caps_unref(caps);
    return f;
}

} // namespace

// "src" stays targetless until Build, because the muxer that will feed it is not chosen yet;
// RefreshPins publishes the pads as they stand.
StandardMpegFilter::StandardMpegFilter()
    : GstFilter(gst_bin_new(nullptr), Clsid::StandardMpeg) {
    GstElement* bin = Element();
    detail::AddRawVideoAudioInputs(bin);
    gst_element_add_pad(bin, gst_ghost_pad_new_no_target("src", GST_PAD_SRC));
    RefreshPins();
}

// The settings object is the filter itself, which is why it lives exactly as long as the filter.
HRESULT StandardMpegFilter::GetSettings(IStandardMPEGSettings*& settings) {
    settings = this;
    return S_OK;
}

// Accepted constraints are 0 through 7 (ConNone to ConHd); like every setter, this fails with
// E_INVALIDARG once Build has run.
HRESULT StandardMpegFilter::SetOutputFormat(std::int32_t outputFormat, std::int32_t constraint) {
    if (built_ || !IsKnownOutputFormat(outputFormat) || constraint < ConNone || constraint > ConHd)
        return E_INVALIDARG;
    settings_.outputFormat = outputFormat;
    settings_.constraint = constraint;
    return S_OK;
}

// Each generated setter leaves the stored value untouched when it refuses, whether because Build
// has run or because check fails.
#define RV_SETTER(Method, field, check)                                                            \
    HRESULT StandardMpegFilter::Method(std::int32_t value) {                                       \
        if (built_ || !(check))                                                                    \
            return E_INVALIDARG;                                                                   \
        settings_.field = value;                                                                   \
        return S_OK;                                                                               \
    }
// Gaps in the enumerations are refused: audio 2 and video 4 or 5 give E_INVALIDARG.
RV_SETTER(SetAudioFormat, audioFormat,
          value == AudNone || value == AudMpeg || (value >= AudAc3 && value <= AudAac))
RV_SETTER(SetVideoFormat, videoFormat,
          value == VidNone || (value >= VidMpeg1 && value <= VidMpeg4) || value == VidFlv)
RV_SETTER(SetWidth, width, value >= 0 && value <= 8192)
RV_SETTER(SetHeight, height, value >= 0 && value <= 8192)
RV_SETTER(SetVideoBitrate, videoBitrate, value >= 0)
RV_SETTER(SetVideoBitrateMin, videoBitrateMin, value >= 0)
RV_SETTER(SetVideoBitrateMax, videoBitrateMax, value >= 0)
RV_SETTER(SetAudioBitrate, audioBitrate, value >= 0)
RV_SETTER(SetVideoBitrateMode, bitrateMode, value == ModeCbr || value == ModeMvbr)
RV_SETTER(SetVBVBufferSize, vbvBufferSize, value >= 0)
RV_SETTER(SetAudioSampleRate, audioSampleRate, value >= 0 && value <= 192000)
RV_SETTER(SetAudioChannels, audioChannels, value >= 0 && value <= 8)
#undef RV_SETTER

HRESULT StandardMpegFilter::SetFrameRate(double framesPerSecond) {
    // The negated form also refuses NaN, since every comparison with NaN is false.
    if (built_ || !(framesPerSecond >= 0 && framesPerSecond <= 1000))
        return E_INVALIDARG;
    settings_.frameRate = framesPerSecond;
    return S_OK;
}

// Connecting the output builds first, because "src" has a target only after Build. Inputs may
// connect only before it, since Build decides the branches from which inputs are linked at that
// moment.
HRESULT StandardMpegFilter::PrepareForConnect(detail::GstPin* pin) {
    if (pin->Direction() == PinDirection::Output)
        return Build();
    return built_ ? VFW_E_WRONG_STATE : S_OK;
}

// A failed build is posted as an error message on the bus, and S_OK is returned so the run starts
// and ends at once with buildError_ as its reason.
HRESULT StandardMpegFilter::PrepareForRun() {
    const HRESULT hr = Build();
    if (Failed(hr)) {
        // Let the run end with a message instead of running a graph that can never finish.
        GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_NOT_IMPLEMENTED,
                                            buildError_.toUtf8().constData());
        gst_element_post_message(
            Element(), gst_message_new_error(GST_OBJECT(Element()), error, "Standard MPEG"));
        g_error_free(error);
        return S_OK;
    }
    return hr;
}

// built_ is set before any work, so every later call returns the first outcome, failure included;
// a failed build is never retried.
HRESULT StandardMpegFilter::Build() {
    if (built_)
        return buildResult_;
    built_ = true;
    GstElement* bin = Element();
    GstPad* videoGhost = gst_element_get_static_pad(bin, "video");
    GstPad* audioGhost = gst_element_get_static_pad(bin, "audio");
    GstPad* srcGhost = gst_element_get_static_pad(bin, "src");
    // A stream whose ghost pad is unlinked at this moment gets no branch at all, and its pad keeps
    // no target.
    const bool haveVideo = gst_pad_is_linked(videoGhost);
    const bool haveAudio = gst_pad_is_linked(audioGhost);

    const StandardMpegPlan plan = PlanStandardMpeg(settings_);
    // Drops the three pad references and records E_NOTIMPL with the reason for PrepareForRun to
    // post. Elements already added to the bin stay there.
    auto fail = [&](const QString& why) {
        buildError_ = why;
        buildResult_ = E_NOTIMPL;
        gst_object_unref(videoGhost);
        gst_object_unref(audioGhost);
        gst_object_unref(srcGhost);
        return buildResult_;
    };
    if (!plan.error.isEmpty())
        return fail(plan.error);

    GstElement* mux = Make(plan.muxer);
    if (!mux)
        return fail(QStringLiteral("Standard MPEG: the %1 multiplexer is not installed")
                        .arg(QString::fromLatin1(plan.muxer)));
    if (plan.muxerIsFaststart)
        g_object_set(mux, "faststart", TRUE, nullptr);
    gst_bin_add(GST_BIN(bin), mux);

    // Chains a list of elements inside the bin and returns false when any is missing.
    auto chain = [&](const std::vector<GstElement*>& elements, GstPad* ghost, const char* muxPad) {
        GstElement* previous = nullptr;
        for (GstElement* e : elements) {
            if (!e)
                return false;
            gst_bin_add(GST_BIN(bin), e);
            if (previous && !gst_element_link(previous, e))
                return false;
            previous = e;
        }
        // Every caller passes at least one element, so dereferencing begin() here is safe.
        GstElement* first = *elements.begin();
        GstPad* sink = gst_element_get_static_pad(first, "sink");
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), sink);
        gst_object_unref(sink);
        if (!muxPad)
            return true;
        GstPad* src = gst_element_get_static_pad(previous, "src");
        GstPad* target = gst_element_request_pad_simple(mux, muxPad);
        const bool linked = target && gst_pad_link(src, target) == GST_PAD_LINK_OK;
        gst_object_unref(src);
        if (target)
            gst_object_unref(target);
        return linked;
    };

    if (haveVideo) {
        // An input the plan does not encode is still consumed. A fakesink with sync and async off
        // neither waits for the clock nor holds back the pipeline's preroll.
        if (plan.video == PlannedVideo::None) {
            GstElement* sink = Make("fakesink");
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            if (!chain({sink}, videoGhost, nullptr))
                return fail(QStringLiteral("Standard MPEG: cannot discard the video"));
        } else {
            // Exact width and height are fixed when the plan gives both. Otherwise, with a
            // maxWidth, width and height are each limited to a range from 16 to the maximum; with
            // neither, the size stays free.
            GstCaps* caps =
                gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420",
                                    "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
            if (plan.width > 0 && plan.height > 0)
                gst_caps_set_simple(caps, "width", G_TYPE_INT, plan.width, "height", G_TYPE_INT,
                                    plan.height, nullptr);
            else if (plan.maxWidth > 0)
                gst_caps_set_simple(caps, "width", GST_TYPE_INT_RANGE, 16, plan.maxWidth, "height",
                                    GST_TYPE_INT_RANGE, 16, plan.maxHeight, nullptr);
            if (plan.fpsN > 0)
                gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, plan.fpsN, plan.fpsD,
                                    nullptr);
            GstElement* encoder = nullptr;
            GstElement* parser = nullptr;
            const int kbps = plan.videoKbps;
            switch (plan.video) {
            case PlannedVideo::H264: {
                // libavcodec's x264 wrapper, as ffmpeg runs it: the GStreamer x264 element keeps
                // every held-back input picture beside x264's own copy (about 37 MiB at 720p),
                // cannot set a peak above the average and needs a separate range stage.
                encoder = detail::MakeVideoEncoder("h264", kbps, 0, 0, plan.gop);
                // Encoder options are set only when the element exists; a null encoder later makes
                // chain fail with the "not available" message.
                if (encoder) {
                    // B-frames as x264's presets use; a baseline profile turns them off.
                    // Subpixel refinement 1 instead of the preset's 4: on camera footage the
                    // finer search costs x264 about a quarter of its processor time and buys
                    // 0.05 dB. Ten frames of lookahead instead of twenty: each is a whole
                    // picture x264 holds (31 MiB less at 720p), at no measurable quality.
                    g_object_set(encoder, "preset", "faster", "max-b-frames", 3, "subpel-refine", 1,
                                 "lookahead", 10, nullptr);
                    if (plan.h264Baseline) {
                        // Handheld players: baseline, and small decoder buffers: a second at
                        // the average, which also keeps any ceiling asked for.
                        g_object_set(encoder, "profile", "baseline", "max-bitrate", guint(kbps),
                                     "buffer-size", guint(kbps), nullptr);
                    } else if (plan.maxKbps > 0) {
                        // The asked ceiling, with a second's buffer at that rate.
                        g_object_set(encoder, "max-bitrate", guint(plan.maxKbps), nullptr);
                    }
                    // With no ceiling, a plain average rate as ffmpeg runs it: no rate buffer,
                    // which would cost x264 about 8 % more work.
                }
                parser = Make("h264parse");
                break;
            }
            case PlannedVideo::Mpeg1:
                encoder = detail::MakeVideoEncoder("mpeg1video", kbps, plan.minKbps, plan.maxKbps,
                                                   plan.gop);
                parser = Make("mpegvideoparse");
                break;
            case PlannedVideo::Mpeg2:
                encoder = detail::MakeVideoEncoder("mpeg2video", kbps, plan.minKbps, plan.maxKbps,
                                                   plan.gop);
                parser = Make("mpegvideoparse");
                break;
            case PlannedVideo::Mpeg4Part2:
                encoder =
                    detail::MakeVideoEncoder("mpeg4", kbps, plan.minKbps, plan.maxKbps, plan.gop);
                parser = Make("mpeg4videoparse");
                break;
            // FLV1 gets no parser: parser stays null and is left out of the chain below.
            case PlannedVideo::Flv1:
                encoder =
                    detail::MakeVideoEncoder("flv1", kbps, plan.minKbps, plan.maxKbps, plan.gop);
                break;
            case PlannedVideo::None:
                break;
            }
            // MPEG-1/2 take only their standard rates: videorate lets a clip at any other rate
            // reach one.
            const bool standardRatesOnly =
                plan.video == PlannedVideo::Mpeg1 || plan.video == PlannedVideo::Mpeg2;
            const detail::ConvertStage stage = detail::MakeConvertStage(caps);
            // The branch runs: stage.convert, then videoscale and videorate where needed,
            // stage.format, the encoder queue, the encoder, the parser except for FLV1, and the
            // mux queue.
            std::vector<GstElement*> elements{stage.convert};
            // Scale only when a size is asked for: a free scaler lets the encoder's preferred
            // size range win over the input's own size.
            if (plan.width > 0 || plan.maxWidth > 0)
                elements.push_back(Make("videoscale"));
            if (plan.fpsN > 0 || standardRatesOnly)
                elements.push_back(Make("videorate"));
            elements.push_back(stage.format);
            elements.push_back(detail::MakeEncoderQueue());
            elements.push_back(encoder);
            if (plan.video != PlannedVideo::Flv1) // FLV1 frames need no parsing
                elements.push_back(parser);
            elements.push_back(detail::MakeMuxQueue());
            if (!chain(elements, videoGhost, plan.muxVideoPad))
                return fail(QStringLiteral(
                    "Standard MPEG: the video encoder for this format is not available"));
        }
    }

    if (haveAudio) {
        // Same discard path as for video: the audio is consumed and nothing reaches the muxer.
        if (plan.audio == PlannedAudio::None) {
            GstElement* sink = Make("fakesink");
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
            if (!chain({sink}, audioGhost, nullptr))
                return fail(QStringLiteral("Standard MPEG: cannot discard the audio"));
        } else {
            // Sample rate and channel count are always fixed; the sample format is fixed only for
            // PCM, which reaches the muxer unencoded.
            GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, plan.sampleRate,
                                                "channels", G_TYPE_INT, plan.channels, nullptr);
            if (plan.audio == PlannedAudio::Pcm)
                gst_caps_set_simple(caps, "format", G_TYPE_STRING, plan.pcmFormat, nullptr);
            GstElement* encoder = nullptr;
            GstElement* encoded = nullptr; // what the encoder's output must be
            GstElement* parser = nullptr;
            switch (plan.audio) {
            case PlannedAudio::Mp2:
                encoder = Make("avenc_mp2");
                if (encoder)
                    g_object_set(encoder, "bitrate", plan.audioBitrate, nullptr);
                parser = Make("mpegaudioparse");
                break;
            case PlannedAudio::Mp3:
                encoder = Make("lamemp3enc");
                if (encoder)
                    g_object_set(encoder, "target", 1, "bitrate", plan.audioBitrate / 1000, "cbr",
                                 TRUE, nullptr);
                // Left alone the encoder lowers the rate for low bit rates (96 kbit/s stereo
                // becomes 32000 Hz): the asked rate is the output's.
                encoded = MakeCapsFilter(gst_caps_new_simple("audio/mpeg", "rate", G_TYPE_INT,
                                                             plan.sampleRate, nullptr));
                parser = Make("mpegaudioparse");
                break;
            case PlannedAudio::Ac3:
                encoder = Make("avenc_ac3");
                if (encoder)
                    g_object_set(encoder, "bitrate", plan.audioBitrate, nullptr);
                // identity keeps the chain's shape the same for every codec.
                parser = Make("identity");
                break;
            case PlannedAudio::Aac:
                encoder = Make("avenc_aac");
                if (encoder)
                    g_object_set(encoder, "bitrate", plan.audioBitrate, nullptr);
                parser = Make("aacparse");
                break;
            case PlannedAudio::Pcm:
                // PCM passes through two identity elements, so the samples arrive at the muxer in
                // the format the capsfilter fixed.
                encoder = Make("identity");
                parser = Make("identity");
                break;
            case PlannedAudio::None:
                break;
            }
            // Without an output constraint, an identity takes the capsfilter's place in the chain.
            if (!encoded)
                encoded = Make("identity");
            // The branch runs: audioconvert, audioresample, the capsfilter for rate and channels,
            // the encoder, the output constraint, the parser, and the mux queue.
            if (!chain({Make("audioconvert"), Make("audioresample"), MakeCapsFilter(caps), encoder,
                        encoded, parser, detail::MakeMuxQueue()},
                       audioGhost, plan.muxAudioPad))
                return fail(QStringLiteral(
                    "Standard MPEG: the audio encoder for this format is not available"));
        }
    }

    // "src" is pointed at the muxer only after both branches succeed, so a failed build leaves the
    // output without a target.
    GstPad* muxSrc = gst_element_get_static_pad(mux, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(srcGhost), muxSrc);
    gst_object_unref(muxSrc);
    gst_object_unref(videoGhost);
    gst_object_unref(audioGhost);
    gst_object_unref(srcGhost);
    RefreshPins();
    buildResult_ = S_OK;
    return S_OK;
}

} // namespace media
