/*
 * Turns a Windows Media profile into an ASF-writing GStreamer bin. PlanAsfStream first decides,
 * for each profile stream, the libavcodec encoder, its sizes and rates, and the settings it can
 * only approximate. ConfigureFilterUsingProfile then builds the bin: a converter, encoder and
 * queue chain for each stream feeds a request pad of the ASF multiplexer, which feeds the file
 * writer, and the chain's first pad is exposed as a ghost input pin. The file name may be set
 * before or after the profile. PrepareForRun reports a missing profile, file name or input
 * connection on the bus.
 */
#include "platform/media/WmAsfWriter.h"

#include "platform/media/Graph.h"
#include "platform/media/detail/Caps.h"
#include "platform/media/detail/Encoders.h"
#include "platform/media/detail/GstRef.h"

#include <QFile>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace media {

namespace {

// Used when a stream's buffer window is 0 or 0xFFFFFFFF, which both mean that no window was given.
constexpr std::uint32_t kDefaultBufferWindowMs = 5000;
/// libavcodec's one-pass rate control may spend its whole buffer at the start: a buffer as long
/// as the profile's window (5 s) lets a short file come out far above its rate. These keep the
/// rate of short files too; a stream that fits them fits the profile's window.
constexpr std::uint32_t kCbrBufferMs = 500;
constexpr std::uint32_t kVbrBufferMs = 1000;
// Key-frame interval used when the stream gives no maximum spacing: at 25 fps this is 200 frames.
constexpr int kDefaultKeySeconds = 8;
/// The lowest rate libavcodec's Windows Media Audio encoder makes.
constexpr int kLowestAudioRate = 24000;
/// How far ahead of the other streams one stream may run into the multiplexer: the
/// multiplexer waits for every input, so its queues are bounded by time, never by count.
constexpr guint64 kMuxQueueTime = 10 * GST_SECOND;

/// The frame rate of a frame time, as the fraction players expect (30000/1001, not 29.97).
void FrameRateOf(std::int64_t frameTime100ns, int& n, int& d) {
    // Tries each whole rate from 1 to 240, first as fps/1 and then as fps·1000/1001, with one
    // 100-ns unit of slack for rounding. Example: 333667 misses 30/1 (333333) but matches
    // 30000/1001 (333666.67 rounds to 333667).
    for (int fps = 1; fps <= 240; ++fps) {
        if (std::llabs(std::llround(1e7 / fps) - frameTime100ns) <= 1) {
            n = fps;
            d = 1;
            return;
        }
        if (std::llabs(std::llround(1e7 * 1001 / (fps * 1000.0)) - frameTime100ns) <= 1) {
            n = fps * 1000;
            d = 1001;
            return;
        }
    }
    // Any other frame time gets the nearest fraction GStreamer finds for its rate.
    gst_util_double_to_fraction(1e7 / double(frameTime100ns), &n, &d);
}

/// Quality 0..100 onto the encoder's quantiser 31..1.
int QscaleForQuality(std::uint32_t quality) {
    // Example: quality 75 gives 31 − 22.5 = 8.5, which lround makes 9. Quality 100 gives 1 and
    // quality 0 gives 31; values past 100 are clamped to 1.
    return std::clamp(int(std::lround(31.0 - quality * 0.3)), 1, 31);
}

// An empty name marks a format tag that is not Windows Media Audio, and PlanAudio refuses that
// stream.
QString AudioCodecName(std::uint32_t tag) {
    switch (tag) {
    case WMTag::Voice:
        return QStringLiteral("Windows Media Audio Voice");
    case WMTag::Wma1:
        return QStringLiteral("Windows Media Audio 1");
    case WMTag::Wma2:
        return QStringLiteral("Windows Media Audio 2/9");
    case WMTag::WmaPro:
        return QStringLiteral("Windows Media Audio Professional");
    case WMTag::WmaLossless:
        return QStringLiteral("Windows Media Audio Lossless");
    default:
        return QString();
    }
}

// Fills the video part of the plan. On the first setting it cannot encode, it sets p.error and
// returns at once, leaving the later fields unset.
void PlanVideo(const WMStreamConfig& s, AsfStreamPlan& p) {
    const WMVideoInfo& v = s.MediaType().video;
    const std::uint32_t fourcc =
        v.compression ? v.compression : WMTagOfSubtype(s.MediaType().subtype);
    p.asked = WMFourccText(fourcc);
    static const std::uint32_t kKnown[] = {WMFourcc("WMV1"), WMFourcc("WMV2"), WMFourcc("WMV3"),
                                           WMFourcc("WMVA"), WMFourcc("WVC1"), WMFourcc("MSS1"),
                                           WMFourcc("MSS2"), WMFourcc("WMVP")};
    if (std::find(std::begin(kKnown), std::end(kKnown), fourcc) == std::end(kKnown)) {
        p.error = QStringLiteral("video stream %1 asks for the codec \"%2\", which is not a "
                                 "Windows Media Video codec")
                      .arg(s.StreamNumber())
                      .arg(p.asked.trimmed());
        return;
    }
    // Only WMV1 gets the wmv1 encoder. Every other accepted codec, from WMV2 through WMVP, is
    // written as WMV2 and listed as an approximation.
    p.encoder = fourcc == WMFourcc("WMV1") ? QStringLiteral("wmv1") : QStringLiteral("wmv2");
    if (fourcc != WMFourcc("WMV1") && fourcc != WMFourcc("WMV2"))
        p.approximations
            << QStringLiteral("%1 is encoded as WMV2 (Windows Media Video 8)").arg(p.asked);
    p.width = v.width;
    // A negative height is taken by its magnitude.
    p.height = std::abs(v.height);
    if (p.width % 2 || p.height % 2 || p.width > 4096 || p.height > 4096) {
        p.error = QStringLiteral("video stream %1: %2x%3 cannot be encoded (even sizes up to "
                                 "4096x4096)")
                      .arg(s.StreamNumber())
                      .arg(p.width)
                      .arg(p.height);
        return;
    }
    FrameRateOf(v.avgTimePerFrame, p.fpsN, p.fpsD);

    const bool vbr = s.PropertyOr(WMProperty::VbrEnabled, 0) != 0;
    const std::uint32_t bitrate = s.Bitrate() ? s.Bitrate() : v.bitRate;
    const std::uint32_t peak = s.PropertyOr(WMProperty::PeakBitrate, 0);
    const std::uint32_t peakWindow = s.PropertyOr(WMProperty::PeakBufferWindow, 0);
    // Example: a stream window of 3000 ms stays 3000; a window of 0 becomes 5000.
    const std::uint32_t window = s.BufferWindow() == 0xFFFFFFFF || s.BufferWindow() == 0
                                     ? kDefaultBufferWindowMs
                                     : s.BufferWindow();
    // Quality-based streams carry their quality and no rate of their own.
    if (vbr && (s.PropertyOr(WMProperty::VbrQuality, 0) > 0 || s.Bitrate() == 0)) {
        const std::uint32_t quality = s.PropertyOr(WMProperty::VbrQuality, 75);
        p.qscale = QscaleForQuality(quality);
        p.approximations << QStringLiteral("quality-based VBR %1 is a fixed quantiser %2")
                                .arg(quality)
                                .arg(p.qscale);
    } else if (bitrate == 0) {
        p.error = QStringLiteral("video stream %1 has no bit rate").arg(s.StreamNumber());
        return;
    } else {
        // Rounds bits per second to the nearest kbit/s, at least 1: 128500 becomes 129 and 400
        // becomes 1.
        p.kbps = int(std::max<std::uint32_t>(1, (bitrate + 500) / 1000));
        if (!vbr) {
            p.maxKbps = p.kbps;
            // CBR buffer is the rate over the window, capped at 500 ms. Example: 1000 kbit/s with
            // a 5000 ms window gives 500 kbit.
            p.bufferKbit = int(std::uint64_t(p.kbps) * std::min(window, kCbrBufferMs) / 1000);
            if (window > kCbrBufferMs)
                p.approximations << QStringLiteral("the %1 ms buffer window is held to %2 ms")
                                        .arg(window)
                                        .arg(kCbrBufferMs);
        } else if (peak > 0) {
            // The ceiling is the larger of average and peak. The buffer is the ceiling over the
            // peak window, or the stream window without one. Example: 1000 kbit/s, peak 2000000,
            // peak window 3000 ms gives 2000 kbit/s and 6000 kbit.
            p.maxKbps = int(std::max<std::uint32_t>(std::uint32_t(p.kbps), (peak + 500) / 1000));
            const std::uint32_t peakMs = peakWindow > 0 ? peakWindow : window;
            p.bufferKbit = int(std::uint64_t(p.maxKbps) * peakMs / 1000);
            p.approximations << QStringLiteral(
                                    "two-pass peak-constrained VBR is one pass, %1 kbit/s "
                                    "on average with peaks up to %2 kbit/s")
                                    .arg(p.kbps)
                                    .arg(p.maxKbps);
        } else {
            p.maxKbps = p.kbps;
            // Unconstrained VBR gets a 1 s buffer at the average rate, e.g. 800 kbit/s gives 800
            // kbit.
            p.bufferKbit = int(std::uint64_t(p.kbps) * kVbrBufferMs / 1000);
            p.approximations << QStringLiteral("two-pass VBR is one pass at %1 kbit/s over a %2 ms "
                                               "buffer")
                                    .arg(p.kbps)
                                    .arg(kVbrBufferMs);
        }
    }
    std::int64_t spacing = 0;
    s.GetMaxKeyFrameSpacing(spacing);
    const double fps = double(p.fpsN) / p.fpsD;
    // Spacing is in 100-ns units. Example: 8 s at 30000/1001 is 80000000 × 29.97 / 1e7 = 239.76,
    // which becomes 240 frames; a positive spacing never gives fewer than 1.
    p.gopFrames = spacing > 0 ? std::max(1, int(std::lround(spacing * fps / 1e7)))
                              : int(std::lround(kDefaultKeySeconds * fps));
    std::uint32_t quality = 0;
    // Only reported for non-VBR streams; VBR streams had their quality handled above.
    if (s.GetQuality(quality) == S_OK && !vbr)
        p.approximations
            << QStringLiteral("the smoothness/sharpness setting %1 has no equivalent").arg(quality);
    if (!s.DecoderComplexity.isEmpty())
        p.approximations << QStringLiteral("decoder complexity \"%1\" has no equivalent")
                                .arg(s.DecoderComplexity);
}

// Fills the audio part of the plan, returning early with p.error on a codec or sample rate it
// cannot encode.
void PlanAudio(const WMStreamConfig& s, AsfStreamPlan& p) {
    const WMWaveFormat& w = s.MediaType().wave;
    p.asked = AudioCodecName(w.formatTag);
    if (p.asked.isEmpty()) {
        p.error = QStringLiteral("audio stream %1 has the format tag %2, which is not a Windows "
                                 "Media Audio codec")
                      .arg(s.StreamNumber())
                      .arg(w.formatTag);
        return;
    }
    // Only WMA1 gets wmav1; WMA2 and the later codecs all use wmav2, and the later ones are listed
    // as approximations.
    p.encoder = w.formatTag == WMTag::Wma1 ? QStringLiteral("wmav1") : QStringLiteral("wmav2");
    if (w.formatTag != WMTag::Wma1 && w.formatTag != WMTag::Wma2)
        p.approximations << QStringLiteral("%1 is encoded as Windows Media Audio 2").arg(p.asked);
    p.sampleRate = int(w.samplesPerSec);
    if (p.sampleRate < 8000 || p.sampleRate > 48000) {
        p.error = QStringLiteral("audio stream %1: %2 Hz cannot be encoded (8000 to 48000 Hz)")
                      .arg(s.StreamNumber())
                      .arg(p.sampleRate);
        return;
    }
    // Mono and stereo pass unchanged; more channels are capped at two.
    p.channels = std::min<int>(w.channels, 2);
    if (w.channels > 2)
        p.approximations << QStringLiteral("%1 channels are mixed down to stereo").arg(w.channels);
    if (w.bitsPerSample > 16)
        p.approximations << QStringLiteral("%1-bit samples are coded from 16-bit precision")
                                .arg(w.bitsPerSample);
    const bool vbr = s.PropertyOr(WMProperty::VbrEnabled, 0) != 0;
    // Falls back to the wave format's byte rate. When both are zero the quality picks a rate, e.g.
    // quality 80 gives 96000 and the default of 50 gives 96000 too.
    std::uint32_t bps = s.Bitrate() ? s.Bitrate() : w.avgBytesPerSec * 8;
    if (bps == 0) {
        const std::uint32_t quality = s.PropertyOr(WMProperty::VbrQuality, 50);
        bps = quality >= 90 ? 192000 : quality >= 75 ? 128000 : quality >= 50 ? 96000 : 64000;
    }
    // The encoder has no VBR mode, so the chosen rate is used as a constant rate.
    if (vbr)
        p.approximations
            << QStringLiteral("VBR audio is constant-rate at %1 kbit/s").arg(bps / 1000);
    p.bitsPerSecond = int(bps);
    // Example: 16000 bit/s is listed as 16 kbit/s and raised to 24000.
    if (p.bitsPerSecond < kLowestAudioRate) {
        p.approximations << QStringLiteral("%1 kbit/s is raised to %2 kbit/s, the encoder's lowest")
                                .arg(p.bitsPerSecond / 1000.0)
                                .arg(kLowestAudioRate / 1000);
        p.bitsPerSecond = kLowestAudioRate;
    }
}

GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

// Takes over the caller's caps reference; the capsfilter's "caps" property keeps its own. A null
// result means the element is not installed, and BuildStream reports that.
GstElement* CapsFilter(GstCaps* adopted) {
    const detail::GstCapsRef caps(adopted);
    GstElement* f = Make("capsfilter");
    if (f)
        g_object_set(f, "caps", caps.get(), nullptr);
    return f;
}

} // namespace

// A plan whose error is empty names an encoder; when there is an error, the encoder is cleared so
// a failed plan never looks usable.
AsfStreamPlan PlanAsfStream(const WMStreamConfig& stream) {
    AsfStreamPlan p;
    p.video = stream.IsVideo();
    if (!stream.HasMediaType()) {
        p.error = QStringLiteral("%1 stream %2 (\"%3\") has no media type: no codec format was "
                                 "found for it")
                      .arg(p.video ? QStringLiteral("video") : QStringLiteral("audio"))
                      .arg(stream.StreamNumber())
                      .arg(stream.StreamName());
        return p;
    }
    if (p.video)
        PlanVideo(stream, p);
    else
        PlanAudio(stream, p);
    if (!p.error.isEmpty())
        p.encoder.clear();
    return p;
}

WMAsfWriterFilter::WMAsfWriterFilter()
    : GstFilter(gst_bin_new(nullptr), WMClsid::AsfWriter) {}

// Applies the path to the file writer at once if it exists; otherwise ConfigureFilterUsingProfile
// applies it when it makes the writer.
HRESULT WMAsfWriterFilter::SetFileName(const QString& fileName) {
    if (fileName.isEmpty())
        return E_INVALIDARG;
    fileName_ = fileName;
    if (sink_)
        g_object_set(sink_, "location", QFile::encodeName(fileName_).constData(), nullptr);
    return S_OK;
}

HRESULT WMAsfWriterFilter::GetCurFile(QString& fileName) const {
    fileName = fileName_;
    return fileName_.isEmpty() ? E_FAIL : S_OK;
}

HRESULT WMAsfWriterFilter::GetCurrentProfile(WMProfile& profile) const {
    if (!configured_)
        return VFW_E_NOT_FOUND;
    profile = profile_;
    return S_OK;
}

// Works only once. A later call returns VFW_E_WRONG_STATE whether or not the first call succeeded
// in building the bin.
HRESULT WMAsfWriterFilter::ConfigureFilterUsingProfile(const WMProfile& profile) {
    if (configured_)
        return VFW_E_WRONG_STATE;
    auto refuse = [this](const QString& why) {
        configurationError_ = why;
        return E_INVALIDARG;
    };
    if (profile.StreamCount() == 0)
        return refuse(QStringLiteral("the profile has no stream"));
    // The stable sort fixes the order of streams, and so the order in which input pins are
    // numbered.
    std::vector<WMStreamConfig> streams = profile.Streams();
    std::stable_sort(streams.begin(), streams.end(), [](const auto& a, const auto& b) {
        return a.StreamNumber() < b.StreamNumber();
    });
    std::vector<AsfStreamPlan> plans;
    // Every stream is planned before any element is made, so a stream that cannot be encoded is
    // refused before the bin is touched.
    for (const WMStreamConfig& s : streams) {
        plans.push_back(PlanAsfStream(s));
        if (!plans.back().error.isEmpty())
            return refuse(plans.back().error);
    }
    GstElement* bin = Element();
    mux_ = Make("asfmux");
    sink_ = Make("filesink");
    if (!mux_ || !sink_)
        return refuse(QStringLiteral("the ASF multiplexer or the file writer is not installed"));
    // A writer must never wait for a clock; it takes data as fast as it comes.
    g_object_set(sink_, "sync", FALSE, "async", FALSE, nullptr);
    if (!fileName_.isEmpty())
        g_object_set(sink_, "location", QFile::encodeName(fileName_).constData(), nullptr);
    gst_bin_add_many(GST_BIN(bin), mux_, sink_, nullptr);
    if (!gst_element_link(mux_, sink_))
        return refuse(QStringLiteral("the ASF multiplexer cannot feed the file writer"));
    // Video and audio pins are counted separately from 1. Example: streams 1 audio, 2 video, 3
    // audio become Audio Input 01, Video Input 01 and Audio Input 02.
    int audioPins = 0, videoPins = 0;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        QString why;
        const int number = plans[i].video ? ++videoPins : ++audioPins;
        if (!BuildStream(streams[i], plans[i], number, why))
            return refuse(why);
    }
    // The pin list is refreshed after all ghost pads exist, so the profile's inputs appear as pins
    // before configured_ is set.
    RefreshPins();
    profile_ = profile;
    configured_ = true;
    configurationError_.clear();
    return S_OK;
}

// Builds one stream's chain inside the bin, links its end to a new multiplexer pad and exposes its
// start as an input pin named after pinNumber. It returns false with a reason in why.
bool WMAsfWriterFilter::BuildStream(const WMStreamConfig& stream, const AsfStreamPlan& plan,
                                    int pinNumber, QString& why) {
    GstElement* bin = Element();
    std::vector<GstElement*> chain;
    if (plan.video) {
        // The own encoders must be registered before the rvavcodecvenc factory can be found.
        EnsureOwnEncodersRegistered();
        GstElement* encoder = Make("rvavcodecvenc");
        if (!encoder) {
            why = QStringLiteral("the Windows Media Video encoder is not available");
            return false;
        }
        // The codec is set from its string name through gst_util_set_object_arg.
        gst_util_set_object_arg(G_OBJECT(encoder), "codec", plan.encoder.toLatin1().constData());
        g_object_set(encoder, "gop-size", plan.gopFrames, nullptr);
        // A positive qscale marks a quality-based stream; otherwise the rate, ceiling and buffer
        // from the plan drive rate control.
        if (plan.qscale > 0)
            g_object_set(encoder, "qscale", plan.qscale, nullptr);
        else
            g_object_set(encoder, "bitrate", guint(plan.kbps), "max-bitrate", guint(plan.maxKbps),
                         "buffer-size", guint(plan.bufferKbit), nullptr);
        // The encoder input is I420 at the plan's size and frame rate with square pixels, so the
        // scaler and rate changer adapt any raw input to it.
        GstCaps* caps = gst_caps_new_simple(
            "video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, plan.width,
            "height", G_TYPE_INT, plan.height, "framerate", GST_TYPE_FRACTION, plan.fpsN, plan.fpsD,
            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
        const detail::ConvertStage stage = detail::MakeConvertStage(caps);
        chain = {stage.convert,
                 Make("videoscale"),
                 Make("videorate"),
                 stage.format,
                 detail::MakeEncoderQueue(),
                 encoder,
                 detail::MakeMuxQueue(kMuxQueueTime)};
    } else {
        GstElement* encoder =
            Make(plan.encoder == QLatin1String("wmav1") ? "avenc_wmav1" : "avenc_wmav2");
        if (!encoder) {
            why = QStringLiteral("the Windows Media Audio encoder is not installed");
            return false;
        }
        g_object_set(encoder, "bitrate", plan.bitsPerSecond, nullptr);
        GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, plan.sampleRate,
                                            "channels", G_TYPE_INT, plan.channels, nullptr);
        chain = {Make("audioconvert"), Make("audioresample"), CapsFilter(caps), encoder,
                 detail::MakeMuxQueue(kMuxQueueTime)};
    }
    // A null entry means an element could not be made, including a null Make result inside the
    // list above; the whole stream is refused.
    for (GstElement* e : chain) {
        if (!e) {
            why = QStringLiteral("a converter the writer needs is not installed");
            return false;
        }
        gst_bin_add(GST_BIN(bin), e);
    }
    // Links each element to the next in chain order.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (!gst_element_link(chain[i - 1], chain[i])) {
            why =
                QStringLiteral("stream %1 cannot be encoded as set up").arg(stream.StreamNumber());
            return false;
        }
    }
    // The request pad is null when the multiplexer gives none, and the link check below treats
    // that as a refusal.
    const detail::GstRef<GstPad> muxPad(
        gst_element_request_pad_simple(mux_, plan.video ? "video_%u" : "audio_%u"));
    const detail::GstRef<GstPad> last(gst_element_get_static_pad(chain.back(), "src"));
    const bool linked = muxPad && gst_pad_link(last.get(), muxPad.get()) == GST_PAD_LINK_OK;
    if (!linked) {
        why = QStringLiteral("the ASF multiplexer refused stream %1").arg(stream.StreamNumber());
        return false;
    }
    // The two-digit field pads the number: 1 becomes "Video Input 01".
    const detail::GstRef<GstPad> first(gst_element_get_static_pad(chain.front(), "sink"));
    const QByteArray name = QStringLiteral("%1 Input %2")
                                .arg(plan.video ? QStringLiteral("Video") : QStringLiteral("Audio"))
                                .arg(pinNumber, 2, 10, QLatin1Char('0'))
                                .toLatin1();
    GstPad* ghost = gst_ghost_pad_new(name.constData(), first.get());
    gst_element_add_pad(bin, ghost);
    return true;
}

// Posts a resource-settings error from the bin to the bus, which ends the run with this text.
void WMAsfWriterFilter::PostError(const QString& text) {
    const detail::GErrorPtr error(g_error_new_literal(
        GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_SETTINGS, text.toUtf8().constData()));
    gst_element_post_message(
        Element(), gst_message_new_error(GST_OBJECT(Element()), error.get(), "WM Writer"));
}

// Always returns S_OK; each problem is reported through PostError instead, and the checks stop at
// the first one.
HRESULT WMAsfWriterFilter::PrepareForRun() {
    // Refusing here would leave the run without a message; an error on the bus ends it with one.
    if (!configured_) {
        PostError(QStringLiteral("WM Writer: no Windows Media profile was applied"));
        return S_OK;
    }
    if (fileName_.isEmpty()) {
        PostError(QStringLiteral("WM Writer: no output file name"));
        return S_OK;
    }
    // An input nobody feeds would make the multiplexer wait for it forever.
    for (const PinPtr& pin : Pins()) {
        if (pin->Direction() == PinDirection::Input && !pin->ConnectedTo()) {
            PostError(QStringLiteral("WM Writer: the profile's input \"%1\" is not connected")
                          .arg(pin->Name()));
            return S_OK;
        }
    }
    return S_OK;
}

} // namespace media
