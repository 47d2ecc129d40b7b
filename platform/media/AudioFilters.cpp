/*
 * Builds three audio filters on GStreamer bins and maps their COM-style settings interfaces onto
 * element properties. The PCM compressor is parsed from a fixed pipeline and steers conversion
 * through a named capsfilter: SetFormat writes caps there and records the chosen type for
 * GetFormat. The MP3 encoder starts as an empty bin whose ghost pads have no targets, and it only
 * stores settings until Build assembles, links and targets the chain on the first output
 * connection or run; after that every setter fails. The Vorbis encoder keeps a lower-cased value
 * map beside vorbisenc and writes each accepted value through to the element.
 */
#include "platform/media/AudioFilters.h"

#include "platform/media/detail/Caps.h"
#include "platform/media/detail/GstRef.h"

#include <gst/gst.h>

namespace media {

namespace {

// TRUE asks for ghost pads on the parsed bin's unlinked pads; the error detail is discarded, so
// callers learn only whether a bin came back.
GstElement* ParseBin(const char* description) {
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    g_clear_error(&error);
    return bin;
}

/// A borrowed pointer to a named element inside the bin (the bin keeps it alive).
GstElement* Child(GstElement* bin, const char* name) {
    if (!bin)
        return nullptr;
    // gst_bin_get_by_name adds a reference that is released at once, so the caller owns none and
    // the pointer stays usable only while the bin holds the child.
    GstElement* e = gst_bin_get_by_name(GST_BIN(bin), name);
    if (e)
        gst_object_unref(e);
    return e;
}

/// A bin with untargeted "sink" and "src" ghost pads of the given kinds.
GstElement* EmptyBin(const char* sinkCaps, const char* srcCaps) {
    // The pad templates give the ghost pads their direction and kinds; the caps and template
    // wrappers drop their own references when this function returns.
    GstElement* bin = gst_bin_new(nullptr);
    detail::GstCapsRef in(gst_caps_from_string(sinkCaps));
    detail::GstCapsRef out(gst_caps_from_string(srcCaps));
    const detail::GstRef<GstPadTemplate> it(
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, in.get()));
    const detail::GstRef<GstPadTemplate> ot(
        gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, out.get()));
    gst_element_add_pad(bin, gst_ghost_pad_new_no_target_from_template("sink", it.get()));
    gst_element_add_pad(bin, gst_ghost_pad_new_no_target_from_template("src", ot.get()));
    return bin;
}

} // namespace

// --- PCM ------------------------------------------------------------------------------------

PcmCompressorFilter::PcmCompressorFilter()
    : GstFilter(ParseBin("audioconvert ! audioresample ! capsfilter name=format"),
                ChainClsid::PcmCompressor) {
    // A null bin makes format_ null here, and SetFormat then rejects every type.
    format_ = Child(Element(), "format");
}

std::vector<MediaType> PcmCompressorFilter::OfferedFormats() {
    // Nine rates by two channel counts by two sizes give 36 formats, ordered by rate, then
    // channels, then bits: index 0 is 8000 Hz mono 8 bit, index 1 is 8000 Hz mono 16 bit and index
    // 2 is 8000 Hz stereo 8 bit.
    static const int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    std::vector<MediaType> formats;
    for (int rate : kRates)
        for (int channels : {1, 2})
            for (int bits : {8, 16})
                formats.push_back(MediaType::Pcm(rate, channels, bits));
    return formats;
}

bool PcmCompressorFilter::InputConnected() const {
    if (!Element())
        return false;
    // The bin's ghost sink pad stands for the filter's input, so its link state is the connection
    // state.
    detail::GstRef<GstPad> sink(gst_element_get_static_pad(Element(), "sink"));
    return sink && gst_pad_is_linked(sink.get());
}

HRESULT PcmCompressorFilter::GetFormatCount(int& count) const {
    // The count is zero until the input is linked, which also makes GetStreamCaps return
    // VFW_E_NOT_CONNECTED.
    count = InputConnected() ? int(OfferedFormats().size()) : 0;
    return count > 0 ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT PcmCompressorFilter::GetStreamCaps(int index, MediaType& type) const {
    int count = 0;
    if (HRESULT hr = GetFormatCount(count); Failed(hr))
        return hr;
    // With 36 formats, an index of -1 or 36 gives E_INVALIDARG.
    if (index < 0 || index >= count)
        return E_INVALIDARG;
    type = OfferedFormats()[index];
    return S_OK;
}

HRESULT PcmCompressorFilter::SetFormat(const MediaType& type) {
    // The accepted ranges (1000 to 192000 Hz, 1 to 8 channels, 0, 8, 16, 24 or 32 bits) are wider
    // than the offered list, so a caller may set a format GetStreamCaps never lists.
    if (!format_ || type.majorType != MajorType::Audio || type.subtype != QLatin1String("PCM") ||
        type.samplesPerSec < 1000 || type.samplesPerSec > 192000 || type.channels < 1 ||
        type.channels > 8 ||
        (type.bitsPerSample != 0 && type.bitsPerSample != 8 && type.bitsPerSample != 16 &&
         type.bitsPerSample != 24 && type.bitsPerSample != 32))
        return E_INVALIDARG;
    // 0 bits means "any size": 16 bit is the size every consumer takes.
    const int bits = type.bitsPerSample == 0 ? 16 : type.bitsPerSample;
    // Pinning format, interleaved layout, rate and channels makes audioconvert and audioresample
    // produce exactly this; for example 22050 Hz, 1 channel and 0 bits becomes 16-bit caps, and
    // chosen_ records 16 bits.
    const detail::GstCapsRef caps(
        gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, detail::PcmFormat(bits),
                            "layout", G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                            type.samplesPerSec, "channels", G_TYPE_INT, type.channels, nullptr));
    g_object_set(format_, "caps", caps.get(), nullptr);
    chosen_ = MediaType::Pcm(type.samplesPerSec, type.channels, bits);
    return S_OK;
}

HRESULT PcmCompressorFilter::GetFormat(MediaType& type) const {
    // SetFormat always gives chosen_ the Audio major type, so a format is reported only after a
    // successful SetFormat.
    if (chosen_.majorType != MajorType::Audio)
        return VFW_E_NOT_CONNECTED;
    type = chosen_;
    return S_OK;
}

// --- LAME -----------------------------------------------------------------------------------

LameEncoderFilter::LameEncoderFilter()
    : GstFilter(EmptyBin("audio/x-raw", "audio/mpeg"), ChainClsid::LameEncoder) {}

HRESULT LameEncoderFilter::Store(std::uint32_t& field, std::uint32_t value, bool valid) {
    // The built check comes before validation: after Build any setter, even one with an invalid
    // value, returns VFW_E_WRONG_STATE and leaves the setting unchanged.
    if (built_)
        return VFW_E_WRONG_STATE;
    if (!valid)
        return E_INVALIDARG;
    field = value;
    return S_OK;
}

HRESULT LameEncoderFilter::SetBitrate(std::uint32_t kbps) {
    // For example 8 and 320 are accepted, 7 and 321 give E_INVALIDARG.
    return Store(settings_.bitrateKbps, kbps, kbps >= 8 && kbps <= 320);
}
HRESULT LameEncoderFilter::GetBitrate(std::uint32_t& kbps) const {
    kbps = settings_.bitrateKbps;
    return S_OK;
}
HRESULT LameEncoderFilter::SetVariable(std::uint32_t on) {
    // Flag setters store any nonzero value as 1 and never reject a value.
    return Store(settings_.variable, on ? 1 : 0);
}
HRESULT LameEncoderFilter::GetVariable(std::uint32_t& on) const {
    on = settings_.variable;
    return S_OK;
}
HRESULT LameEncoderFilter::SetVariableMin(std::uint32_t kbps) {
    // The VBR bounds are only checked against 320; nothing compares minimum with maximum, and
    // Build never reads them.
    return Store(settings_.variableMinKbps, kbps, kbps <= 320);
}
HRESULT LameEncoderFilter::SetVariableMax(std::uint32_t kbps) {
    return Store(settings_.variableMaxKbps, kbps, kbps <= 320);
}
HRESULT LameEncoderFilter::SetVariableQuality(std::uint32_t quality) {
    // Build passes this 0 to 9 value as the encoder's float quality when the rate is variable.
    return Store(settings_.variableQuality, quality, quality <= 9);
}
HRESULT LameEncoderFilter::SetChannelMode(std::uint32_t mode) {
    // Build treats mode 3 as mono; modes 0 to 2 all give two channels.
    return Store(settings_.channelMode, mode, mode <= 3);
}
HRESULT LameEncoderFilter::GetChannelMode(std::uint32_t& mode) const {
    mode = settings_.channelMode;
    return S_OK;
}
HRESULT LameEncoderFilter::SetCRCFlag(std::uint32_t on) {
    return Store(settings_.crc, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetOriginalFlag(std::uint32_t on) {
    return Store(settings_.original, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetCopyrightFlag(std::uint32_t on) {
    return Store(settings_.copyright, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetEnforceVBRmin(std::uint32_t on) {
    return Store(settings_.enforceVbrMin, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetVoiceMode(std::uint32_t on) {
    return Store(settings_.voice, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetKeepAllFreq(std::uint32_t on) {
    return Store(settings_.keepAllFreq, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetStrictISOCompliance(std::uint32_t on) {
    return Store(settings_.strictIso, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetNoShortBlock(std::uint32_t on) {
    return Store(settings_.noShortBlock, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetXingTag(std::uint32_t on) {
    return Store(settings_.xingTag, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetForceMono(std::uint32_t on) {
    return Store(settings_.forceMono, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetModeFixed(std::uint32_t on) {
    return Store(settings_.modeFixed, on ? 1 : 0);
}
HRESULT LameEncoderFilter::SetSampleRate(std::uint32_t hz) {
    // The 0 entry means no rate: Build then puts no rate field in either capsfilter, leaving the
    // rate to negotiation.
    static const std::uint32_t kMp3Rates[] = {0,     8000,  11025, 12000, 16000,
                                              22050, 24000, 32000, 44100, 48000};
    bool valid = false;
    // For example 44100 matches and is stored, while 44000 gives E_INVALIDARG.
    for (std::uint32_t r : kMp3Rates)
        valid = valid || r == hz;
    return Store(settings_.sampleRateHz, hz, valid);
}

HRESULT LameEncoderFilter::PrepareForConnect(detail::GstPin* pin) {
    // An output connection builds the chain first so the src ghost pad has a target; an input
    // connection after building gives VFW_E_WRONG_STATE.
    if (pin->Direction() == PinDirection::Output)
        return Build();
    return built_ ? VFW_E_WRONG_STATE : S_OK;
}

HRESULT LameEncoderFilter::PrepareForRun() {
    // A run without an output connection also builds; a repeated call returns the remembered
    // result.
    return Build();
}

HRESULT LameEncoderFilter::Build() {
    if (built_)
        return buildResult_;
    // built_ is set before any step can fail, so a failed build is not retried and every later
    // setter fails as well.
    built_ = true;
    GstElement* bin = Element();
    GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    // The encoder takes most of the run's time: on a thread of its own it no longer waits for
    // the mixing and resampling before it, which run on another processor meanwhile.
    GstElement* handover = gst_element_factory_make("queue", nullptr);
    GstElement* encoder = gst_element_factory_make("lamemp3enc", nullptr);
    // Left alone the encoder may lower the rate for low bit rates: the asked rate is the
    // output's.
    GstElement* encoded = gst_element_factory_make("capsfilter", nullptr);
    GstElement* parser = gst_element_factory_make("mpegaudioparse", nullptr);
    // Without a Xing header, players read a VBR file's length and seek points from its first
    // frame's rate: always write one when the rate varies (a CBR file only when asked
    // for).
    const bool header = settings_.xingTag || settings_.variable;
    GstElement* xing = header ? gst_element_factory_make("xingmux", nullptr) : nullptr;
    GstElement* all[] = {convert, resample, format, handover, encoder, encoded, parser, xing};
    // xing sits last in the array, so leaving it out only shortens the count to 7.
    const int count = header ? 8 : 7;
    for (int i = 0; i < count; ++i) {
        if (!all[i]) {
            // The elements are still floating and in no bin, so each one made is sunk and
            // released; a null slot, such as xing when no header is wanted, is skipped.
            for (GstElement* e : all)
                if (e)
                    gst_object_unref(gst_object_ref_sink(e));
            return buildResult_ = E_FAIL;
        }
    }

    // Zero turns off the buffer and byte limits, so the queue is bounded only by one second of
    // audio.
    g_object_set(handover, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(GST_SECOND), nullptr);

    // The capsfilter before the encoder asks audioconvert for 1 channel when mono, else 2, and the
    // encoder's mono property is set to match.
    const bool mono = settings_.channelMode == 3 || settings_.forceMono;
    const detail::GstCapsRef caps(
        gst_caps_new_simple("audio/x-raw", "channels", G_TYPE_INT, mono ? 1 : 2, nullptr));
    if (settings_.sampleRateHz > 0)
        gst_caps_set_simple(caps.get(), "rate", G_TYPE_INT, int(settings_.sampleRateHz), nullptr);
    g_object_set(format, "caps", caps.get(), nullptr);
    const detail::GstCapsRef output(gst_caps_new_empty_simple("audio/mpeg"));
    if (settings_.sampleRateHz > 0)
        gst_caps_set_simple(output.get(), "rate", G_TYPE_INT, int(settings_.sampleRateHz), nullptr);
    g_object_set(encoded, "caps", output.get(), nullptr);

    // VBR targets quality with the stored 0 to 9 value; CBR targets the stored kbps with cbr on.
    if (settings_.variable) {
        gst_util_set_object_arg(G_OBJECT(encoder), "target", "quality");
        g_object_set(encoder, "quality", gfloat(settings_.variableQuality), "cbr", FALSE, nullptr);
    } else {
        gst_util_set_object_arg(G_OBJECT(encoder), "target", "bitrate");
        g_object_set(encoder, "bitrate", int(settings_.bitrateKbps), "cbr", TRUE, nullptr);
    }
    g_object_set(encoder, "mono", gboolean(mono), nullptr);

    GstElement* last = nullptr;
    // Each element joins the bin before it is linked to the previous one, so from here the bin
    // owns them.
    for (int i = 0; i < count; ++i) {
        gst_bin_add(GST_BIN(bin), all[i]);
        if (last && !gst_element_link(last, all[i]))
            return buildResult_ = E_FAIL;
        last = all[i];
    }
    detail::GstRef<GstPad> sinkGhost(gst_element_get_static_pad(bin, "sink"));
    detail::GstRef<GstPad> srcGhost(gst_element_get_static_pad(bin, "src"));
    detail::GstRef<GstPad> sink(gst_element_get_static_pad(convert, "sink"));
    detail::GstRef<GstPad> src(gst_element_get_static_pad(last, "src"));
    // The ghost pads made in EmptyBin now point at audioconvert's sink and at the last element's
    // src, which is xingmux when a header is written and mpegaudioparse otherwise.
    if (!gst_ghost_pad_set_target(GST_GHOST_PAD(sinkGhost.get()), sink.get()) ||
        !gst_ghost_pad_set_target(GST_GHOST_PAD(srcGhost.get()), src.get()))
        return buildResult_ = E_FAIL;
    // A timeout of 0 just reads the current state; when building on run the bin has left NULL, so
    // the new children are brought to its state.
    GstState state = GST_STATE_NULL;
    gst_element_get_state(bin, &state, nullptr, 0);
    if (state != GST_STATE_NULL)
        gst_bin_sync_children_states(GST_BIN(bin));
    RefreshPins();
    return buildResult_ = S_OK;
}

// --- Vorbis ---------------------------------------------------------------------------------

VorbisEncoderFilter::VorbisEncoderFilter()
    : GstFilter(ParseBin("audioconvert ! audioresample ! vorbisenc name=encoder"),
                ChainClsid::VorbisEncoder) {
    // A failed parse leaves encoder_ null; Write then returns E_FAIL while Read still answers from
    // the map.
    encoder_ = Child(Element(), "encoder");
    // These starting values are only what Read reports; none is pushed to vorbisenc here, so the
    // element's own defaults apply until Write.
    values_[QStringLiteral("avgbitrate")] = -1;
    values_[QStringLiteral("minbitrate")] = -1;
    values_[QStringLiteral("maxbitrate")] = -1;
    values_[QStringLiteral("quality")] = 0.3;
}

HRESULT VorbisEncoderFilter::Read(const QString& name, QVariant& value) const {
    // Lookup is case-insensitive through lower-casing: "AvgBitrate" finds "avgbitrate".
    auto it = values_.find(name.toLower());
    if (it == values_.end())
        return E_INVALIDARG;
    value = *it;
    return S_OK;
}

HRESULT VorbisEncoderFilter::Write(const QString& name, const QVariant& value) {
    if (!encoder_)
        return E_FAIL;
    const QString key = name.toLower();
    if (!values_.contains(key))
        return E_INVALIDARG;
    bool ok = false;
    if (key == QLatin1String("quality")) {
        const double q = value.toDouble(&ok);
        if (!ok)
            return E_INVALIDARG;
        // -1 switches quality mode off; the bit rates then decide.
        if (q != -1.0) {
            if (q < -0.1 || q > 1.0)
                return E_INVALIDARG;
            g_object_set(encoder_, "quality", gfloat(q), nullptr);
        }
        values_[key] = q;
        return S_OK;
    }
    // Bit rates range from -1 to 250 kbit/s; 0 and -1 both become -1 for the element, others are
    // multiplied by 1000, so 128 becomes 128000 bit/s. The map keeps the value as given, so 0
    // reads back as 0.
    const int kbps = value.toInt(&ok);
    if (!ok || kbps < -1 || kbps > 250)
        return E_INVALIDARG;
    const int bps = kbps <= 0 ? -1 : kbps * 1000;
    // The contains check leaves only the three bit-rate names here, so anything other than
    // avgbitrate or minbitrate is maxbitrate.
    const char* property = key == QLatin1String("avgbitrate")   ? "bitrate"
                           : key == QLatin1String("minbitrate") ? "min-bitrate"
                                                                : "max-bitrate";
    g_object_set(encoder_, property, bps, nullptr);
    values_[key] = kbps;
    return S_OK;
}

} // namespace media
