/*
 * Builds the video effects and audio DSP stages as bins that start as a single identity element.
 * When the graph first runs, each bin grows by one converter and one effect element per queued
 * effect. AddEffect validates and queues effects; PrepareForRun turns the queue into elements
 * once, chaining each behind the previous output and moving the bin's src ghost pad to the newest
 * element. A failed link stops the chain where it is and posts an error from the bin. Preset
 * tables supply the equalizer gains and freeverb settings by index.
 */
#include "platform/media/EffectFilters.h"

#include "platform/media/FilterRegistry.h"

#include <QMutexLocker>

#include <gst/base/gstbasetransform.h>

namespace media {

namespace {

GstElement* Make(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

/// A bin around one identity element, its pads ghosted as "sink" and "src"; effect elements
/// are appended behind it later.
GstElement* PassThroughBin() {
    // The identity head gives both ghost pads a target from the start, so a bin with no effects
    // already passes its stream through and Append always finds a current output.
    GstElement* bin = gst_bin_new(nullptr);
    GstElement* head = Make("identity");
    gst_bin_add(GST_BIN(bin), head);
    detail::GstRef<GstPad> sink(gst_element_get_static_pad(head, "sink"));
    detail::GstRef<GstPad> src(gst_element_get_static_pad(head, "src"));
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", sink.get()));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", src.get()));
    return bin;
}

/// Appends a converter and the element behind the bin's current output and moves the "src"
/// ghost pad to the element. False (nothing changed) when an element is missing or will not link.
bool Append(GstElement* bin, const char* converter, GstElement* element) {
    GstElement* convert = Make(converter);
    // Neither element is in a bin yet, so when one is missing the other is dropped here and the
    // bin stays as it was.
    if (!element || !convert) {
        if (element)
            gst_object_unref(element);
        if (convert)
            gst_object_unref(convert);
        return false;
    }
    detail::GstRef<GstPad> ghost(gst_element_get_static_pad(bin, "src"));
    // The ghost pad's target is the src pad of the last element placed, the identity head on the
    // first call.
    detail::GstRef<GstPad> last(gst_ghost_pad_get_target(GST_GHOST_PAD(ghost.get())));
    // The ghost pad holds its target linked; it lets go while the new elements are linked.
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), nullptr);
    gst_bin_add_many(GST_BIN(bin), convert, element, nullptr);
    detail::GstRef<GstPad> convertSink(gst_element_get_static_pad(convert, "sink"));
    // The converter sits between the previous output and the effect so that the effect can be
    // offered the format it takes.
    const bool linked = gst_pad_link(last.get(), convertSink.get()) == GST_PAD_LINK_OK &&
                        gst_element_link(convert, element);
    if (!linked) {
        // Removing the pair drops the bin's references to both. The ghost pad is then pointed back
        // at the old tail, so the stream still flows through the effects placed earlier.
        gst_element_unlink(convert, element);
        gst_pad_unlink(last.get(), convertSink.get());
        gst_bin_remove_many(GST_BIN(bin), convert, element, nullptr);
        gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), last.get());
        return false;
    }
    detail::GstRef<GstPad> src(gst_element_get_static_pad(element, "src"));
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost.get()), src.get());
    return true;
}

// Posts a missing-plugin core error from the element, which is how a failed build reaches whoever
// watches the bus.
void PostError(GstElement* element, const QString& why) {
    GError* error = g_error_new_literal(GST_CORE_ERROR, GST_CORE_ERROR_MISSING_PLUGIN,
                                        why.toUtf8().constData());
    gst_element_post_message(element, gst_message_new_error(GST_OBJECT(element), error, nullptr));
    g_error_free(error);
}

// Kinds without a level accept any value in it; a kind outside the enumeration reaches the final
// false.
bool ValidVideoEffectLevel(const VideoEffect& e) {
    switch (e.kind) {
    case VideoEffectKind::Brightness:
    case VideoEffectKind::Hue:
        return e.level >= -1.0 && e.level <= 1.0;
    case VideoEffectKind::Contrast:
    case VideoEffectKind::Saturation:
        return e.level >= 0.0 && e.level <= 2.0;
    case VideoEffectKind::Blur:
        return e.level >= 0.0 && e.level <= 20.0;
    case VideoEffectKind::Grayscale:
    case VideoEffectKind::FlipHorizontal:
    case VideoEffectKind::FlipVertical:
    case VideoEffectKind::Rotate180:
    case VideoEffectKind::Solarize:
    case VideoEffectKind::Chromium:
    case VideoEffectKind::Edge:
    case VideoEffectKind::Aging:
    case VideoEffectKind::Warp:
        return true;
    }
    return false;
}

// Null when the element's plugin is not installed; Append then treats it as a failure.
GstElement* MakeVideoEffect(const VideoEffect& e) {
    GstElement* element = nullptr;
    switch (e.kind) {
    case VideoEffectKind::Brightness:
    case VideoEffectKind::Contrast:
    case VideoEffectKind::Saturation:
    case VideoEffectKind::Hue:
    case VideoEffectKind::Grayscale: {
        element = Make("videobalance");
        if (!element)
            break;
        // Grayscale matches none of the three names and so sets saturation, to 0.0; Brightness
        // with level 0.5, by contrast, sets brightness to 0.5.
        const char* property = e.kind == VideoEffectKind::Brightness ? "brightness"
                               : e.kind == VideoEffectKind::Contrast ? "contrast"
                               : e.kind == VideoEffectKind::Hue      ? "hue"
                                                                     : "saturation";
        g_object_set(element, property, e.kind == VideoEffectKind::Grayscale ? 0.0 : e.level,
                     nullptr);
        break;
    }
    case VideoEffectKind::FlipHorizontal:
    case VideoEffectKind::FlipVertical:
    case VideoEffectKind::Rotate180:
        element = Make("videoflip");
        if (element)
            gst_util_set_object_arg(G_OBJECT(element), "video-direction",
                                    e.kind == VideoEffectKind::FlipHorizontal ? "horiz"
                                    : e.kind == VideoEffectKind::FlipVertical ? "vert"
                                                                              : "180");
        break;
    case VideoEffectKind::Blur:
        // Level 20, the top of the accepted range, gives sigma 10.
        element = Make("gaussianblur");
        // A radius of about two sigma.
        if (element)
            g_object_set(element, "sigma", e.level / 2.0, nullptr);
        break;
    case VideoEffectKind::Solarize:
        element = Make("solarize");
        break;
    case VideoEffectKind::Chromium:
        element = Make("chromium");
        break;
    case VideoEffectKind::Edge:
        element = Make("edgetv");
        break;
    case VideoEffectKind::Aging:
        element = Make("agingtv");
        break;
    case VideoEffectKind::Warp:
        element = Make("warptv");
        break;
    }
    return element;
}

// Ten-band gains in dB at 29, 59, 119, 237, 474, 947, 1889, 3770, 7523 and 15011 Hz, in the
// order of the equalizer preset table.
constexpr double kEqualizerGains[kEqualizerPresetCount][10] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          // (Default)
    {0, 0, 0, 0, 0, 0, -7, -7, -7, -9},      // Classical
    {0, 0, 8, 5, 5, 5, 3, 0, 0, 0},          // Club
    {9, 7, 2, 0, 0, -5, -7, -7, 0, 0},       // Dance
    {-8, 9, 9, 5, 1, -4, -8, -10, -11, -11}, // Full Bass
    {7, 5, 0, -7, -5, 1, 8, 11, 12, 12},     // Full Bass & Treble
    {-9, -9, -9, -4, 2, 11, 12, 12, 12, 12}, // Full Treble
    {4, 11, 5, -3, -2, 1, 4, 9, 12, 12},     // Labtop
    {10, 10, 5, 5, 0, -4, -4, -4, 0, 0},     // Large Hall
    {-4, 0, 4, 5, 5, 5, 4, 2, 2, 2},         // Live
    {6, 4, 0, 0, -2, 0, -1, -5, 5, 1},       // Loudness
    {7, 7, 0, 0, 0, 0, 0, 0, 7, 7},          // Party
    {-1, 4, 7, 8, 5, 0, -2, -2, -1, -1},     // Pop
    {0, 0, 0, -5, 0, 6, 6, 0, 0, 0},         // Reggae
    {8, 4, -5, -8, -3, 4, 8, 11, 11, 11},    // Rock
    {-2, -4, -4, 0, 4, 5, 8, 9, 11, 9},      // Ska
    {4, 1, 0, -2, 0, 4, 8, 9, 11, 12},       // Soft
    {4, 4, 2, 0, -4, -5, -3, 0, 2, 8},       // Soft Rock
    {8, 5, 0, -5, -4, 0, 8, 9, 9, 8},        // Techno
};

struct Reverb {
    double roomSize, damping, width, level;
};

// freeverb settings in the order of the reverb preset table; the last ("None") adds nothing.
constexpr Reverb kReverbs[kReverbPresetCount] = {
    {0.55, 0.5, 0.9, 0.3},   {0.9, 0.3, 1.0, 0.45},  {0.8, 0.4, 1.0, 0.4},   {0.35, 0.1, 0.6, 0.45},
    {0.3, 0.9, 0.5, 0.25},   {0.95, 0.2, 1.0, 0.5},  {0.5, 0.6, 0.8, 0.2},   {0.85, 0.35, 1.0, 0.4},
    {0.5, 0.5, 1.0, 0.3},    {0.6, 0.8, 1.0, 0.25},  {0.5, 0.5, 1.0, 0.33},  {0.45, 0.4, 0.7, 0.35},
    {0.95, 0.25, 1.0, 0.45}, {0.9, 0.3, 1.0, 0.4},   {0.7, 0.4, 1.0, 0.35},  {0.3, 0.7, 0.6, 0.2},
    {0.75, 0.35, 1.0, 0.35}, {0.55, 0.45, 0.9, 0.3}, {0.98, 0.6, 1.0, 0.3},  {0.1, 0.95, 0.3, 0.15},
    {0.6, 0.4, 0.9, 0.3},    {0.3, 0.6, 0.6, 0.2},   {0.6, 0.2, 1.0, 0.4},   {0.9, 0.3, 1.0, 0.35},
    {0.4, 0.5, 0.8, 0.25},   {0.7, 0.1, 0.5, 0.5},   {0.25, 0.5, 0.6, 0.25}, {0.6, 0.2, 0.8, 0.4},
    {0.5, 0.2, 0.8, 0.4},    {0.8, 0.9, 0.4, 0.6},   {0.0, 0.0, 0.0, 0.0},
};
// With 31 presets this is index 30, the last row.
constexpr int kReverbNone = kReverbPresetCount - 1;

bool ValidAudioEffect(const AudioEffect& e) {
    switch (e.kind) {
    case AudioEffectKind::Equalizer:
        // Presets are indices into the tables above: 0..18 for the equalizer, 0..30 for reverb.
        return e.preset >= 0 && e.preset < kEqualizerPresetCount;
    case AudioEffectKind::Reverb:
        return e.preset >= 0 && e.preset < kReverbPresetCount;
    case AudioEffectKind::Echo:
        return e.delayMs >= 1.0 && e.delayMs <= 5000.0 && e.intensity >= 0.0 &&
               e.intensity <= 1.0 && e.feedback >= 0.0 && e.feedback <= 1.0;
    case AudioEffectKind::Amplify:
        return e.gain >= 0.0 && e.gain <= 10.0;
    }
    return false;
}

/// The element of one sound effect; null with `skip` set for an effect that adds nothing.
GstElement* MakeAudioEffect(const AudioEffect& e, bool& skip) {
    skip = false;
    switch (e.kind) {
    case AudioEffectKind::Equalizer: {
        GstElement* eq = Make("equalizer-10bands");
        if (eq)
            for (int band = 0; band < 10; ++band) {
                // The equalizer's properties are named band0 to band9, in the column order of the
                // gain table.
                const QByteArray name = "band" + QByteArray::number(band);
                g_object_set(eq, name.constData(), kEqualizerGains[e.preset][band], nullptr);
            }
        return eq;
    }
    case AudioEffectKind::Reverb: {
        // The None preset builds no element, so the stage adds no converter for it either.
        if (e.preset == kReverbNone) {
            skip = true;
            return nullptr;
        }
        GstElement* reverb = Make("freeverb");
        const Reverb& r = kReverbs[e.preset];
        if (reverb)
            g_object_set(reverb, "room-size", float(r.roomSize), "damping", float(r.damping),
                         "width", float(r.width), "level", float(r.level), nullptr);
        return reverb;
    }
    case AudioEffectKind::Echo: {
        GstElement* echo = Make("audioecho");
        // Milliseconds to nanoseconds: 250 ms gives 250,000,000. max-delay is given the same value
        // so the echo can hold that delay.
        const guint64 delay = guint64(e.delayMs * GST_MSECOND);
        if (echo)
            g_object_set(echo, "max-delay", delay, "delay", delay, "intensity", float(e.intensity),
                         "feedback", float(e.feedback), nullptr);
        return echo;
    }
    case AudioEffectKind::Amplify: {
        GstElement* volume = Make("volume");
        if (volume)
            g_object_set(volume, "volume", e.gain, nullptr);
        return volume;
    }
    }
    return nullptr;
}

} // namespace

bool IsValidVideoEffect(const VideoEffect& effect) {
    return ValidVideoEffectLevel(effect);
}

VideoEffectsFilter::VideoEffectsFilter()
    : GstFilter(PassThroughBin(), Clsid::VideoEffects) {}

HRESULT VideoEffectsFilter::AddEffect(const VideoEffect& effect) {
    // The lock orders this against ClearEffects, which the header allows from any thread.
    QMutexLocker lock(&mutex_);
    // Once the chain is built no effect can be added; from then on only ClearEffects changes what
    // the stage does.
    if (built_)
        return VFW_E_WRONG_STATE;
    if (!IsValidVideoEffect(effect))
        return E_INVALIDARG;
    effects_.push_back(effect);
    return S_OK;
}

HRESULT VideoEffectsFilter::ClearEffects() {
    QMutexLocker lock(&mutex_);
    // Before the build this simply empties the queue. After it, built_ stays true, so AddEffect
    // keeps refusing and the placed elements are neutralised instead.
    effects_.clear();
    // Effects already in place stay in the stream but stop changing it.
    for (const Placed& p : placed_) {
        switch (p.kind) {
        case VideoEffectKind::Brightness:
        case VideoEffectKind::Contrast:
        case VideoEffectKind::Saturation:
        case VideoEffectKind::Hue:
        case VideoEffectKind::Grayscale:
            // All four balance properties return to their neutral values, whichever one the effect
            // set.
            g_object_set(p.element, "brightness", 0.0, "contrast", 1.0, "saturation", 1.0, "hue",
                         0.0, nullptr);
            break;
        case VideoEffectKind::FlipHorizontal:
        case VideoEffectKind::FlipVertical:
        case VideoEffectKind::Rotate180:
            gst_util_set_object_arg(G_OBJECT(p.element), "video-direction", "identity");
            break;
        default:
            // The remaining kinds (blur and the gaudieffects and effectv elements) are cast to
            // GstBaseTransform and switched to pass buffers unchanged.
            gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(p.element), TRUE);
        }
    }
    return S_OK;
}

HRESULT VideoEffectsFilter::PrepareForRun() {
    QMutexLocker lock(&mutex_);
    if (built_)
        return S_OK;
    // built_ is set before the loop, so a failure midway is not retried on a later run, and
    // elements placed before it stay in the chain.
    built_ = true;
    for (const VideoEffect& e : effects_) {
        GstElement* element = MakeVideoEffect(e);
        if (!Append(Element(), "videoconvert", element)) {
            PostError(Element(), QStringLiteral("Video Effects: an effect element is missing or "
                                                "does not take the picture format"));
            // Still S_OK: the failure is reported by the posted message, and the stream keeps
            // passing through the effects placed so far.
            return S_OK;
        }
        // Only appended elements are recorded, so ClearEffects touches nothing that failed to
        // link.
        placed_.push_back({e.kind, element}); // the bin holds it as long as the filter lives
    }
    return S_OK;
}

AudioDspFilter::AudioDspFilter()
    : GstFilter(PassThroughBin(), EffectsClsid::AudioDsp) {}

const double* AudioDspFilter::EqualizerGains(int preset) {
    // Points into the static table and stays valid for the program's life; preset 1, for example,
    // gives the Classical row, ending with -9 dB at 15011 Hz.
    return preset >= 0 && preset < kEqualizerPresetCount ? kEqualizerGains[preset] : nullptr;
}

HRESULT AudioDspFilter::AddEffect(const AudioEffect& effect) {
    // The queue is fixed once built: ClearEffects is refused too, because this stage records no
    // placed elements it could neutralise.
    if (built_)
        return VFW_E_WRONG_STATE;
    if (!ValidAudioEffect(effect))
        return E_INVALIDARG;
    effects_.push_back(effect);
    return S_OK;
}

HRESULT AudioDspFilter::ClearEffects() {
    if (built_)
        return VFW_E_WRONG_STATE;
    effects_.clear();
    return S_OK;
}

HRESULT AudioDspFilter::PrepareForRun() {
    if (built_)
        return S_OK;
    // Set before the loop as in the video stage, so the chain is built at most once.
    built_ = true;
    for (const AudioEffect& e : effects_) {
        bool skip = false;
        GstElement* element = MakeAudioEffect(e, skip);
        // A skipped effect leaves the chain unchanged and does not count as a failure.
        if (skip)
            continue;
        if (!Append(Element(), "audioconvert", element)) {
            PostError(Element(), QStringLiteral("Audio Effects: an effect element is missing or "
                                                "does not take the sound format"));
            return S_OK;
        }
    }
    return S_OK;
}

} // namespace media
