/*
 * Builds three container output chains. AVI has an optional video compressor or RGB decoder, plus
 * per-stream audio compressors or MP3 encoders, feeding a multiplexer. DV sends DV video and PCM
 * audio into the AVI multiplexer. The custom chain's multiplexer, codecs and writer are picked by
 * name. Each chain creates its filters in BuildChain, takes its sources through ConnectVideo and
 * ConnectAudio, then in ConnectOutput links encoders to the multiplexer and the multiplexer to the
 * file writer. The nested ACM and MP3 chains always run with WriteToFile false, so only their
 * encoder is built and its output pin is linked here.
 */
#include "filters/ContainerEncoders.h"

#include "platform/media/FilterRegistry.h"

#include <algorithm>

using media::E_FAIL;
using media::HRESULT;
using media::PinPtr;

namespace {

// Same copy as in the audio chains: the chain's graph, error texts and handlers pass to a member
// filter or nested chain before it is built.
template <class C, class F> void Prepare(const C& chain, F& filter) {
    filter.Graph = chain.Graph;
    filter.ErrorTexts = chain.ErrorTexts;
    filter.OnError = chain.OnError;
    filter.OnFilterAdded = chain.OnFilterAdded;
}

// True when any media type the pin lists has the given major type; a pin that lists no types never
// matches.
bool Offers(const PinPtr& pin, media::MajorType major) {
    for (const media::MediaType& t : pin->MediaTypes())
        if (t.majorType == major)
            return true;
    return false;
}

} // namespace

// Only the first unconnected output pin of source is tried. Its first listed major type (Unknown
// when it lists none) sorts sink's free inputs, putting those that offer that type first, and the
// first input the graph accepts wins. Example: free inputs [video, audio] with an audio output are
// tried audio first, then video. When no input takes that output, VFW_E_CANNOT_CONNECT comes back
// at once. A missing graph or filter gives E_POINTER, and no free output gives E_FAIL.
HRESULT TDSCaptureGraphBuilder::RenderStream(media::Filter* source, media::Filter* sink) {
    try {
        if (!Graph || !source || !sink)
            return media::E_POINTER;
        for (const PinPtr& out : source->Pins()) {
            if (out->Direction() != media::PinDirection::Output || out->ConnectedTo())
                continue;
            const auto types = out->MediaTypes();
            const media::MajorType major =
                types.empty() ? media::MajorType::Unknown : types.front().majorType;
            std::vector<PinPtr> inputs;
            for (const PinPtr& in : sink->Pins())
                if (in->Direction() == media::PinDirection::Input && !in->ConnectedTo())
                    inputs.push_back(in);
            // stable_partition keeps the sink's pin order within each group, so among several
            // matching inputs the first one listed is tried first.
            std::stable_partition(inputs.begin(), inputs.end(),
                                  [major](const PinPtr& in) { return Offers(in, major); });
            for (const PinPtr& in : inputs)
                if (media::Succeeded(Graph->Connect(out, in)))
                    return media::S_OK;
            return media::VFW_E_CANNOT_CONNECT;
        }
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// --- AVI ------------------------------------------------------------------------------------

TDSAVIEncoder::TDSAVIEncoder()
    : MuxClassId(media::Clsid::AviMux)
    , Decoder(std::make_unique<TDSBaseFilter>())
    , Writer(std::make_unique<TDSFileWriter>())
    , VideoCodec(std::make_unique<TDSCatFilter>())
    , Mux(std::make_unique<TDSBaseFilter>()) {
    ChainName = QStringLiteral("AVI Mux");
    // One ACM chain and one MP3 chain are made for every possible audio stream up front.
    // BuildChain builds only the slots whose AudioStreams flag is set, and only the kind UseLAME
    // selects.
    for (int i = 0; i < kMaxAudioStreams; ++i) {
        AudioEncoders[i] = std::make_unique<TDSACMEncoder>();
        LameEncoders[i] = std::make_unique<TDSLameEncoder>();
    }
}

TDSAVIEncoder::~TDSAVIEncoder() = default;

// Returns true whatever happens, exceptions included. Of all its steps, only a nested audio chain
// that fails to build is reported, with LameBuildErrorCode or AudioEncoderBuildErrorCode. The loop
// then carries on to the next stream.
bool TDSAVIEncoder::BuildChain() {
    try {
        Prepare(*this, *Mux);
        Mux->FilterName = MuxName;
        Mux->CreateFromCLSID(MuxClassId);
        Prepare(*this, *Writer);
        Writer->CreateFilter();
        Writer->QuerySink();
        if (UseVideoCompression) {
            Prepare(*this, *VideoCodec);
            VideoCodec->DeviceEnum = VideoDeviceEnum;
            VideoCodec->FriendlyName = VideoCodecName;
            VideoCodec->FilterName = VideoCodecName;
            VideoCodec->CreateFilter();
        }
        if (HasAudio && UseAudioCompression) {
            for (int i = 0; i < kMaxAudioStreams; ++i) {
                if (!AudioStreams[i])
                    continue;
                if (UseLAME) {
                    TDSLameEncoder& lame = *LameEncoders[i];
                    Prepare(*this, lame);
                    // WriteToFile false limits the nested chain to its encoder, whose output this
                    // chain links to the multiplexer.
                    lame.WriteToFile = false;
                    lame.Lame = Lame;
                    if (!lame.BuildChain())
                        ReportError(LameBuildErrorCode);
                } else {
                    TDSACMEncoder& acm = *AudioEncoders[i];
                    Prepare(*this, acm);
                    acm.DeviceEnum = AudioDeviceEnum;
                    acm.CodecName = AudioCodecName;
                    acm.BitsPerSample = BitsPerSample;
                    acm.SampleRate = SampleRate;
                    acm.Channels = Channels;
                    acm.WriteToFile = false;
                    if (!acm.BuildChain())
                        ReportError(AudioEncoderBuildErrorCode);
                }
            }
        }
        // The decompressor is built only when video is left uncompressed. ConnectVideo follows the
        // same priority: compressor, then decoder, then the multiplexer directly.
        if (DecodeToRGB && !UseVideoCompression) {
            Prepare(*this, *Decoder);
            Decoder->FilterName = QStringLiteral("AVI Decompressor");
            Decoder->CreateFromCLSID(media::Clsid::AviDecompressor);
        }
        return true;
    } catch (...) {
        return true;
    }
}

// The cached multiplexer interfaces are dropped before any filter is released. Every nested audio
// chain is released, including those BuildChain skipped.
void TDSAVIEncoder::ReleaseChain() {
    ConfigAviMux = nullptr;
    ConfigInterleaving = nullptr;
    for (int i = 0; i < kMaxAudioStreams; ++i) {
        AudioEncoders[i]->ReleaseChain();
        LameEncoders[i]->ReleaseChain();
    }
    Decoder->ReleaseFilter();
    Writer->ReleaseFilter();
    VideoCodec->ReleaseFilter();
    Mux->ReleaseFilter();
}

// Success means either interface was found; LastResult is not changed.
bool TDSAVIEncoder::QueryMuxInterfaces() {
    Mux->QueryFilterInterface(ConfigAviMux);
    Mux->QueryFilterInterface(ConfigInterleaving);
    return ConfigAviMux || ConfigInterleaving;
}

// The source goes to the first stage in use, in the order compressor, RGB decoder, multiplexer. On
// the multiplexer path it takes the first free video input.
HRESULT TDSAVIEncoder::ConnectVideo(const PinPtr& source) {
    if (UseVideoCompression)
        return LastResult = VideoCodec->ConnectInput(source);
    if (DecodeToRGB)
        return LastResult = Decoder->ConnectInput(source);
    return LastResult =
               ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Video, source);
}

// A stream outside 0 to kMaxAudioStreams-1 gives E_FAIL without touching LastResult. With
// compression on, the source goes to that stream's MP3 or ACM chain, as UseLAME selects.
HRESULT TDSAVIEncoder::ConnectAudio(int stream, const PinPtr& source) {
    if (stream < 0 || stream >= kMaxAudioStreams)
        return E_FAIL;
    if (UseAudioCompression)
        return LastResult = UseLAME ? LameEncoders[stream]->ConnectInput(source)
                                    : AudioEncoders[stream]->ConnectInput(source);
    // Uncompressed audio goes to an input that takes audio, never to the video's.
    return LastResult =
               ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Audio, source);
}

// Failures along the way are reported and the method carries on, so the writer is still attempted
// and still given FileName. The return value reflects only the writer link. The video stage's
// output goes to a free video input of the multiplexer, and each audio encoder's output to a free
// audio input.
bool TDSAVIEncoder::ConnectOutput() {
    try {
        TDSBaseFilter* video =
            UseVideoCompression ? VideoCodec.get() : (DecodeToRGB ? Decoder.get() : nullptr);
        if (video) {
            PinPtr out;
            video->GetOutputPin(out);
            LastResult = ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Video, out);
            if (media::Failed(LastResult))
                ReportError(VideoConnectErrorCode);
        }
        if (HasAudio && UseAudioCompression) {
            for (int i = 0; i < kMaxAudioStreams; ++i) {
                if (!AudioStreams[i])
                    continue;
                PinPtr out;
                if (UseLAME) {
                    // The nested chain's own ConnectOutput is not used. Its settings or format are
                    // applied here, just before its encoder's output is linked; the compressor
                    // offers its format list only once its input is connected.
                    LameEncoders[i]->ApplySettings();
                    LameEncoders[i]->GetOutputPin(out);
                } else {
                    AudioEncoders[i]->ApplyFormat();
                    AudioEncoders[i]->GetOutputPin(out);
                }
                LastResult =
                    ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Audio, out);
                if (media::Failed(LastResult))
                    ReportError(UseLAME ? LameConnectErrorCode : AudioEncoderConnectErrorCode);
            }
        }
        PinPtr muxed;
        Mux->GetOutputPin(muxed);
        // A multiplexer without an output pin is treated as E_FAIL, so WriterConnectErrorCode is
        // still reported.
        LastResult = muxed ? Writer->ConnectInput(muxed) : E_FAIL;
        if (media::Failed(LastResult))
            ReportError(WriterConnectErrorCode);
        Writer->SetFileName(FileName);
        return media::Succeeded(LastResult);
    } catch (...) {
        return false;
    }
}

// --- DV -------------------------------------------------------------------------------------

TDSDVEncoder::TDSDVEncoder()
    : AudioEncoder(std::make_unique<TDSACMEncoder>())
    , DVMux(std::make_unique<TDSBaseFilter>())
    , Encoder(std::make_unique<TDSBaseFilter>())
    , AviMux(std::make_unique<TDSBaseFilter>())
    , Writer(std::make_unique<TDSFileWriter>()) {
    ChainName = QStringLiteral("DV Encoder");
}

TDSDVEncoder::~TDSDVEncoder() = default;

// Only DVType2 configures the AVI multiplexer, with master stream 1, the compatibility index off
// and full interleaving. The encoder is set to DVSD at full resolution: NTSC when VideoFormat is
// DVF_NTSC, PAL for any other value. Like the AVI chain, this returns true whatever happens.
bool TDSDVEncoder::BuildChain() {
    try {
        Prepare(*this, *AviMux);
        AviMux->FilterName = QStringLiteral("AVI Mux");
        if (AviMux->CreateFromCLSID(media::Clsid::AviMux) && DVType2) {
            media::IConfigAviMux* config = nullptr;
            if (media::Succeeded(AviMux->QueryFilterInterface(config))) {
                config->SetMasterStream(1);
                config->SetOutputCompatibilityIndex(false);
            }
            media::IConfigInterleaving* interleaving = nullptr;
            if (media::Succeeded(AviMux->QueryFilterInterface(interleaving)))
                interleaving->SetMode(media::Interleave::Full);
        }
        Prepare(*this, *Encoder);
        Encoder->FilterName = QStringLiteral("DV Encoder");
        if (Encoder->CreateFromCLSID(media::Clsid::DvVideoEncoder)) {
            media::IDVEnc* dv = nullptr;
            if (media::Succeeded(Encoder->QueryFilterInterface(dv)))
                LastResult = dv->SetIFormatResolution(
                    VideoFormat == DVF_NTSC ? media::DvEnc::VideoFormatNtsc
                                            : media::DvEnc::VideoFormatPal,
                    media::DvEnc::FormatDvsd, media::DvEnc::ResolutionFull, false);
        }
        // Audio passes through the compressor named "PCM" as a format stage only. It runs with
        // WriteToFile false, always at 16 bit, and its build result is not checked.
        if (HasAudio) {
            Prepare(*this, *AudioEncoder);
            AudioEncoder->DeviceEnum = AudioDeviceEnum;
            AudioEncoder->CodecName = QStringLiteral("PCM");
            // DV carries 48 kHz stereo unless told otherwise; 0 would pick the compressor's
            // first format (8 kHz mono 8 bit), which DV cannot hold.
            AudioEncoder->SampleRate = AudioSampleRate > 0 ? AudioSampleRate : 48000;
            AudioEncoder->Channels = AudioChannels > 0 ? AudioChannels : 2;
            AudioEncoder->BitsPerSample = 16;
            AudioEncoder->WriteToFile = false;
            AudioEncoder->ChainName = QStringLiteral("PCM");
            AudioEncoder->BuildChain();
        }
        Prepare(*this, *Writer);
        Writer->CreateFilter();
        Writer->QuerySink();
        Writer->SetFileName(FileName);
        return true;
    } catch (...) {
        return true;
    }
}

void TDSDVEncoder::ReleaseChain() {
    AudioEncoder->ReleaseChain();
    DVMux->ReleaseFilter();
    Encoder->ReleaseFilter();
    AviMux->ReleaseFilter();
    Writer->ReleaseFilter();
}

HRESULT TDSDVEncoder::ConnectVideo(const PinPtr& source) {
    return LastResult = Encoder->ConnectInput(source);
}

HRESULT TDSDVEncoder::ConnectAudio(const PinPtr& source) {
    return LastResult = AudioEncoder->ConnectInput(source);
}

// All three links are tried even after an earlier one fails. Each failure is reported separately
// and clears ok. A video failure reports VideoToAviMuxConnectErrorCode when DVType2 is set and
// VideoToDVMuxConnectErrorCode otherwise.
bool TDSDVEncoder::ConnectOutput() {
    try {
        bool ok = true;
        PinPtr video;
        Encoder->GetOutputPin(video);
        LastResult =
            ConnectToFreeInput(Graph, AviMux->Filter.get(), media::MajorType::Video, video);
        if (media::Failed(LastResult)) {
            ReportError(DVType2 ? VideoToAviMuxConnectErrorCode : VideoToDVMuxConnectErrorCode);
            ok = false;
        }
        if (HasAudio) {
            // ApplyFormat runs now that the PCM stage's input is connected. Its output therefore
            // carries the chosen rate and channels before it reaches the multiplexer.
            AudioEncoder->ApplyFormat();
            PinPtr audio;
            AudioEncoder->GetOutputPin(audio);
            LastResult =
                ConnectToFreeInput(Graph, AviMux->Filter.get(), media::MajorType::Audio, audio);
            if (media::Failed(LastResult)) {
                ReportError(AudioConnectErrorCode);
                ok = false;
            }
        }
        PinPtr muxed;
        AviMux->GetOutputPin(muxed);
        LastResult = muxed ? Writer->ConnectInput(muxed) : E_FAIL;
        if (media::Failed(LastResult)) {
            ReportError(WriterConnectErrorCode);
            ok = false;
        }
        Writer->SetFileName(FileName);
        return ok;
    } catch (...) {
        return false;
    }
}

// --- Custom ---------------------------------------------------------------------------------

TDSCustomEncoder::TDSCustomEncoder()
    : AudioEncoder(std::make_unique<TDSACMEncoder>())
    , AudioCodec(std::make_unique<TDSCatFilter>())
    , Writer(std::make_unique<TDSFileWriter>())
    , VideoCodec(std::make_unique<TDSCatFilter>())
    , Mux(std::make_unique<TDSCatFilter>()) {
    ChainName = QStringLiteral("Custom Encoder");
}

TDSCustomEncoder::~TDSCustomEncoder() = default;

// With MuxIsEncoder the multiplexer takes the raw streams and no codec is built. Otherwise the
// video codec comes from the filter category when VideoCodecFromFilters is set, else from the
// video compressor category. Audio comes either from the filter category as a plain filter or
// through an ACM chain with WriteToFile false. Codec failures are reported but do not stop the
// build.
bool TDSCustomEncoder::BuildChain() {
    try {
        // Clearing both sink pointers first stops ConnectOutput from seeing pointers left over
        // from an earlier build.
        MuxSink = nullptr;
        MuxSink2 = nullptr;
        if (!MuxIsEncoder) {
            if (UseVideoCodec) {
                Prepare(*this, *VideoCodec);
                VideoCodec->DeviceEnum = VideoCodecFromFilters ? FilterDeviceEnum : VideoDeviceEnum;
                VideoCodec->FriendlyName = VideoCodecName;
                VideoCodec->FilterName = VideoCodecName;
                if (!VideoCodec->CreateFilter())
                    ReportError(VideoCodecErrorCode);
            }
            if (HasAudio && UseAudioCodec) {
                bool built = false;
                if (AudioCodecFromFilters) {
                    Prepare(*this, *AudioCodec);
                    AudioCodec->DeviceEnum = FilterDeviceEnum;
                    AudioCodec->FriendlyName = AudioCodecName;
                    AudioCodec->FilterName = AudioCodecName;
                    built = AudioCodec->CreateFilter();
                } else {
                    Prepare(*this, *AudioEncoder);
                    AudioEncoder->DeviceEnum = AudioDeviceEnum;
                    AudioEncoder->CodecName = AudioCodecName;
                    AudioEncoder->BitsPerSample = BitsPerSample;
                    AudioEncoder->SampleRate = SampleRate;
                    AudioEncoder->Channels = Channels;
                    AudioEncoder->WriteToFile = false;
                    built = AudioEncoder->BuildChain();
                }
                if (!built)
                    ReportError(AudioCodecErrorCode);
            }
        }
        Prepare(*this, *Mux);
        Mux->DeviceEnum = FilterDeviceEnum;
        Mux->FriendlyName = MuxName;
        Mux->FilterName = MuxName;
        if (!Mux->CreateFilter()) {
            ReportError(MuxErrorCode);
            return false;
        }
        // The second file-sink interface is preferred, and when it is found it also fills MuxSink.
        // A multiplexer that offers either interface writes the file itself, and no writer is
        // built.
        if (media::Succeeded(Mux->QueryFilterInterface(MuxSink2)))
            MuxSink = MuxSink2;
        else
            Mux->QueryFilterInterface(MuxSink);
        if (MuxSink) {
            LastResult = MuxSink->SetFileName(FileName);
            return false;
        }
        Prepare(*this, *Writer);
        Writer->DeviceEnum = FilterDeviceEnum;
        // SpecialWriterNeeded makes the writer come from the filter category under
        // SpecialWriterName instead of the default file writer.
        const bool created = SpecialWriterNeeded ? Writer->CreateFromCategory(SpecialWriterName)
                                                 : Writer->CreateFilter();
        if (!created) {
            ReportError(WriterErrorCode);
            return false;
        }
        Writer->QuerySink();
        Writer->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

void TDSCustomEncoder::ReleaseChain() {
    MuxSink = nullptr;
    MuxSink2 = nullptr;
    AudioEncoder->ReleaseChain();
    AudioCodec->ReleaseFilter();
    Writer->ReleaseFilter();
    VideoCodec->ReleaseFilter();
    Mux->ReleaseFilter();
}

// A null source gives E_FAIL without touching LastResult. Video goes straight to a free
// multiplexer video input unless a codec stage is in use.
HRESULT TDSCustomEncoder::ConnectVideo(const PinPtr& source) {
    if (!source)
        return E_FAIL;
    if (MuxIsEncoder || !UseVideoCodec)
        return LastResult =
                   ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Video, source);
    return LastResult = VideoCodec->ConnectInput(source);
}

// Also refuses when HasAudio is false. The codec stage is the category filter or the ACM chain's
// compressor, as AudioCodecFromFilters selects.
HRESULT TDSCustomEncoder::ConnectAudio(const PinPtr& source) {
    if (!source || !HasAudio)
        return E_FAIL;
    if (MuxIsEncoder || !UseAudioCodec)
        return LastResult =
                   ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Audio, source);
    return LastResult = AudioCodecFromFilters ? AudioCodec->ConnectInput(source)
                                              : AudioEncoder->ConnectInput(source);
}

// A builder supplied in CaptureBuilder is used as it is. Otherwise the chain's own builder is
// pointed at Graph on every call, so it always works on the current graph.
HRESULT TDSCustomEncoder::Render(media::Filter* source, media::Filter* sink) {
    TDSCaptureGraphBuilder* builder = CaptureBuilder;
    if (!builder) {
        ownBuilder_.Graph = Graph;
        builder = &ownBuilder_;
    }
    return LastResult = builder->RenderStream(source, sink);
}

// ok starts true, and each Render result is folded in so that a failure is never lost; every link
// is still tried after one fails. When the multiplexer writes the file itself, nothing follows it.
// Otherwise its output is rendered to the writer. Example: with MuxIsEncoder and a separate
// writer, only the final Render runs.
bool TDSCustomEncoder::ConnectOutput() {
    try {
        bool ok = true;
        if (!MuxIsEncoder) {
            if (UseVideoCodec)
                ok = media::Succeeded(Render(VideoCodec->Filter.get(), Mux->Filter.get())) && ok;
            if (HasAudio && UseAudioCodec) {
                if (AudioCodecFromFilters) {
                    ok =
                        media::Succeeded(Render(AudioCodec->Filter.get(), Mux->Filter.get())) && ok;
                } else {
                    // The asked rate, channels and size apply here as in the other chains.
                    AudioEncoder->ApplyFormat();
                    ok = media::Succeeded(
                             Render(AudioEncoder->Encoder->Filter.get(), Mux->Filter.get())) &&
                         ok;
                }
            }
        }
        if (MuxSink || MuxSink2)
            return ok;
        return media::Succeeded(Render(Mux->Filter.get(), Writer->Filter.get())) && ok;
    } catch (...) {
        return false;
    }
}
