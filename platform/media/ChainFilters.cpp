/*
 * Registers the chain's filter classes and the PCM audio-compressor entry, each with a factory
 * that makes a new filter on every call. Single-element filters wrap one factory-made element; bin
 * filters construct their class and check that its bin exists. Both kinds of factory return null
 * when a plugin is missing, so the lack shows up when a filter is made, not at registration.
 */
#include "platform/media/ChainFilters.h"

#include "platform/media/AudioFilters.h"
#include "platform/media/ChainInterfaces.h"
#include "platform/media/DvFilters.h"
#include "platform/media/EffectFilters.h"
#include "platform/media/FlvEncoderFilter.h"

namespace media {

namespace {

/// A filter made of one element, or null when its plugin is missing.
FilterFactory Element(const char* factory, const QString& clsid) {
    // The factory name pointer is captured as is, so it has to outlive the factory; the string
    // literals passed below do.
    return [factory, clsid]() -> FilterPtr {
        GstElement* e = gst_element_factory_make(factory, nullptr);
        return e ? std::make_shared<detail::GstFilter>(e, clsid) : nullptr;
    };
}

/// A bin filter, or null when its elements are missing.
template <class F> FilterFactory Bin() {
    return []() -> FilterPtr {
        auto f = std::make_shared<F>();
        // A null bin means the filter's constructor could not make its elements, and the half-made
        // filter is dropped.
        return f->Element() ? f : nullptr;
    };
}

} // namespace

void RegisterChainFilters(const ChainRegistrar& r) {
    r.addClass(Clsid::AviMux, QStringLiteral("AVI Mux"), Bin<AviMuxFilter>());
    r.addClass(Clsid::DvVideoEncoder, QStringLiteral("DV Video Encoder"), Bin<DvEncoderFilter>());
    r.addClass(ChainClsid::WavDest, QStringLiteral("WAV Dest"),
               Element("wavenc", ChainClsid::WavDest));
    r.addClass(ChainClsid::LameEncoder, QStringLiteral("LAME Audio Encoder"),
               Bin<LameEncoderFilter>());
    r.addClass(ChainClsid::VorbisEncoder, QStringLiteral("Vorbis Encoder"),
               Bin<VorbisEncoderFilter>());
    r.addClass(ChainClsid::OggMux, QStringLiteral("Ogg Multiplexer"),
               Element("oggmux", ChainClsid::OggMux));
    r.addClass(ChainClsid::MatroskaMux, QStringLiteral("Matroska Muxer"),
               Element("matroskamux", ChainClsid::MatroskaMux));
    // The PCM compressor is registered as an entry of the audio-compressor category rather than as
    // a plain class.
    r.addEntry(
        Category::AudioCompressors,
        {QStringLiteral("PCM"), QString(), ChainClsid::PcmCompressor, QString(), QString(), 0},
        Bin<PcmCompressorFilter>());
    r.addClass(FlvClsid::Encoder, QStringLiteral("VH FLV Encoder"), Bin<FlvEncoderFilter>());
    r.addClass(EffectsClsid::AudioDsp, QStringLiteral("Audio Effects"), Bin<AudioDspFilter>());
}

void RegisterChainFilters() {
    // Binds the registrar to the process-wide registration functions; the overload taking a
    // registrar lets other sinks collect the same list.
    RegisterChainFilters({&RegisterFilterClass, &RegisterCategoryEntry});
}

} // namespace media
