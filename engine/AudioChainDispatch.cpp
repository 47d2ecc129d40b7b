/*
 * Builds an output chain for the audio-only and container formats. BuildAudioOrContainerChain
 * first checks the format and whether video and audio streams are present. It then creates a
 * BuiltChain, whose three device enumerations select the audio compressor, video compressor and
 * filter categories, and passes it to one builder per format family. Each builder configures an
 * encoder object from ChainSettings and the shared ChainContext, sets the error codes its steps
 * report, builds the chain, and connects the given pins and the output. The builder then stores
 * the chain and the filter used for progress in the BuiltChain. Pins that connect successfully are
 * reset, so the caller can see which ones remain unconnected.
 */
#include "engine/AudioChainDispatch.h"

#include "engine/ErrorCodes.h"
#include "engine/KXVideoEdit.h"
#include "platform/media/FilterRegistry.h"

namespace engine {

ChainSettings ChainSettingsFrom(const TKXVideoEdit& e) {
    return e.ChainGroup();
}

// These three formats take exactly one audio stream and no video, which BuildAudioOrContainerChain
// checks.
bool IsAudioOnlyChainFormat(kx::TKXOutputFormat f) {
    return f == kx::Format_PCM_ACM || f == kx::Format_LAME || f == kx::Format_OggVorbis;
}

// AVI, MKV, DV and Custom need video and may carry audio; together with the audio-only formats
// they are the formats this dispatch builds.
bool IsAudioOrContainerFormat(kx::TKXOutputFormat f) {
    return IsAudioOnlyChainFormat(f) || f == kx::Format_AVI || f == kx::Format_MKV ||
           f == kx::Format_DV || f == kx::Format_Custom;
}

// The builders give encoders pointers to these enumerations, so they live in the BuiltChain that
// also owns the chain using them.
BuiltChain::BuiltChain() {
    audioCompressors.SelectCategory(media::Category::AudioCompressors);
    videoCompressors.SelectCategory(media::Category::VideoCompressors);
    filters.SelectCategory(media::Category::Filters);
}

BuiltChain::~BuiltChain() {
    Release();
}

// The raw progress pointer points into the chain's filters and is cleared first; a second call
// finds chain empty and only resets again.
void BuiltChain::Release() {
    progressFilter = nullptr;
    if (chain)
        chain->ReleaseChain();
    chain.reset();
}

namespace {

// Copies the graph, error texts and both callbacks into an encoder, shared by every builder below.
template <class W> void Prepare(W& w, const ChainContext& ctx) {
    w.Graph = ctx.graph;
    w.ErrorTexts = ctx.errorTexts;
    w.OnError = ctx.onError;
    w.OnFilterAdded = ctx.onFilterAdded;
}

/// Connects a pin and forgets it on success.
template <class F> void ConnectAndForget(media::PinPtr& pin, F connect) {
    // A null pin is skipped; a pin whose connection fails is kept, so the caller still holds it.
    if (pin && media::Succeeded(connect(pin)))
        pin.reset();
}

// One builder serves AVI and MKV; for MKV only the multiplexer class and name change.
void BuildAvi(BuiltChain& built, bool matroska, const ChainSettings& s, const ChainContext& ctx,
              const QString& fileName, media::PinPtr& videoPin, media::PinPtr (&audioPins)[8],
              bool hasAudio) {
    auto avi = std::make_unique<TDSAVIEncoder>();
    Prepare(*avi, ctx);
    avi->FileName = fileName;
    if (matroska) {
        avi->MuxClassId = media::ChainClsid::MatroskaMux;
        avi->MuxName = QStringLiteral("Matroska Muxer");
    }
    // The video codec enumeration and name are handed over only when compression is enabled.
    if (s.videoUseCompression) {
        avi->VideoDeviceEnum = &built.videoCompressors;
        avi->VideoCodecName = s.videoCodec;
    }
    avi->UseVideoCompression = s.videoUseCompression;
    avi->DecodeToRGB = s.videoDecodeToRgb;
    avi->HasAudio = hasAudio;
    if (hasAudio) {
        avi->AudioDeviceEnum = &built.audioCompressors;
        avi->BitsPerSample = s.audioBps;
        avi->Channels = s.audioChannels;
        avi->SampleRate = s.audioSampleRate;
        avi->AudioCodecName = s.audioCodec;
        avi->UseAudioCompression = s.audioUseCompression;
        avi->UseLAME = s.lameUseInAvi;
        // Marks which audio streams exist. Example: pins 0 and 2 set gives streams 0 and 2 true
        // and the rest false.
        for (int k = 0; k < TDSAVIEncoder::kMaxAudioStreams; ++k)
            avi->AudioStreams[k] = static_cast<bool>(audioPins[k]);
        if (s.lameUseInAvi)
            avi->Lame = s.lame;
    }
    avi->AudioEncoderConnectErrorCode = kErrAviAudioConnect;
    avi->VideoConnectErrorCode = kErrAviVideoConnect;
    avi->WriterConnectErrorCode = kErrAviWriterConnect;
    avi->LameConnectErrorCode = kErrAviLameConnect;
    avi->AudioEncoderBuildErrorCode = kErrAviAudioInit;
    avi->LameBuildErrorCode = kErrAviLameInit;
    // Pins and output are connected only when the chain was built; the chain and progress filter
    // are stored in both cases.
    if (avi->BuildChain()) {
        avi->QueryMuxInterfaces();
        ConnectAndForget(videoPin, [&](const media::PinPtr& p) { return avi->ConnectVideo(p); });
        if (hasAudio)
            for (int k = 0; k < TDSAVIEncoder::kMaxAudioStreams; ++k)
                ConnectAndForget(audioPins[k],
                                 [&](const media::PinPtr& p) { return avi->ConnectAudio(k, p); });
        avi->ConnectOutput();
    }
    built.progressFilter = avi->Mux->Filter.get();
    built.chain = std::move(avi);
}

// DV takes a single audio pin; any video format other than NTSC is mapped to PAL.
void BuildDv(BuiltChain& built, const ChainSettings& s, const ChainContext& ctx,
             const QString& fileName, media::PinPtr& videoPin, media::PinPtr& audioPin,
             bool hasAudio) {
    auto dv = std::make_unique<TDSDVEncoder>();
    Prepare(*dv, ctx);
    dv->FileName = fileName;
    dv->DVType2 = s.dvType2;
    dv->VideoFormat =
        s.dvVideoFormat == kx::DVF_NTSC ? TDSDVEncoder::DVF_NTSC : TDSDVEncoder::DVF_PAL;
    dv->AudioDeviceEnum = &built.audioCompressors;
    dv->HasAudio = hasAudio;
    if (hasAudio) {
        dv->AudioChannels = s.dvAudioChannels;
        dv->AudioSampleRate = s.dvAudioSampleRate;
    }
    dv->VideoToAviMuxConnectErrorCode = kErrDvAviMuxConnect;
    dv->DVMuxToAviMuxConnectErrorCode = kErrDvAviMuxConnect2;
    dv->AudioConnectErrorCode = kErrDvAudioConnect;
    dv->VideoToDVMuxConnectErrorCode = kErrDvMuxConnect;
    dv->WriterConnectErrorCode = kErrDvWriterConnect;
    if (dv->BuildChain()) {
        // Unlike ConnectAndForget, a failed video connection is reported here with its own error
        // code; the pin is kept in that case.
        if (dv->ConnectVideo(videoPin) != media::S_OK)
            ReportErrorCode(ctx.onError, ctx.errorTexts, kErrDvVideoConnect);
        else
            videoPin.reset();
        if (hasAudio)
            ConnectAndForget(audioPin, [&](const media::PinPtr& p) { return dv->ConnectAudio(p); });
        dv->ConnectOutput();
    }
    built.progressFilter = dv->AviMux->Filter.get();
    built.chain = std::move(dv);
}

// The capture builder gets the same graph as the encoder; both codecs are always marked as used,
// and their names can come from the filter category when the FromFilters flags are set.
void BuildCustom(BuiltChain& built, const ChainSettings& s, const ChainContext& ctx,
                 const QString& fileName, media::PinPtr& videoPin, media::PinPtr& audioPin,
                 bool hasAudio) {
    auto custom = std::make_unique<TDSCustomEncoder>();
    Prepare(*custom, ctx);
    built.captureBuilder.Graph = ctx.graph;
    custom->FileName = fileName;
    custom->FilterDeviceEnum = &built.filters;
    custom->VideoDeviceEnum = &built.videoCompressors;
    custom->AudioDeviceEnum = &built.audioCompressors;
    custom->CaptureBuilder = &built.captureBuilder;
    custom->HasAudio = hasAudio;
    custom->BitsPerSample = s.audioBps;
    custom->Channels = s.audioChannels;
    custom->SampleRate = s.audioSampleRate;
    custom->UseAudioCodec = true;
    custom->UseVideoCodec = true;
    custom->AudioCodecName = s.customAudioCodec;
    custom->AudioCodecFromFilters = s.customAudioCodecFromFilters;
    custom->VideoCodecName = s.customVideoCodec;
    custom->VideoCodecFromFilters = s.customVideoCodecFromFilters;
    custom->MuxName = s.customMuxName;
    custom->MuxIsEncoder = s.customMuxIsEncoder;
    custom->SpecialWriterName = s.customSpecialWriterName;
    custom->SpecialWriterNeeded = s.customSpecialWriterNeeded;
    custom->BuildChain(); // false also when the multiplexer writes the file itself
    // Connection is attempted whatever BuildChain returned, since false does not mean the chain is
    // unusable.
    ConnectAndForget(videoPin, [&](const media::PinPtr& p) { return custom->ConnectVideo(p); });
    if (hasAudio)
        ConnectAndForget(audioPin, [&](const media::PinPtr& p) { return custom->ConnectAudio(p); });
    custom->ConnectOutput();
    built.progressFilter = custom->Mux->Filter.get();
    built.chain = std::move(custom);
}

// Builds one of the three audio-only encoders on the first audio pin. Any other format leaves
// built without a chain; BuildAudioOrContainerChain reaches this function only with the audio-only
// formats.
void BuildAudioOnly(BuiltChain& built, kx::TKXOutputFormat format, const ChainSettings& s,
                    const ChainContext& ctx, const QString& fileName, media::PinPtr& audioPin) {
    switch (format) {
    case kx::Format_PCM_ACM: {
        auto acm = std::make_unique<TDSACMEncoder>();
        Prepare(*acm, ctx);
        acm->FileName = fileName;
        acm->DeviceEnum = &built.audioCompressors;
        acm->BitsPerSample = s.audioBps;
        acm->Channels = s.audioChannels;
        acm->SampleRate = s.audioSampleRate;
        acm->CodecName = s.audioCodec;
        // Set for each audio-only encoder here, so that encoder writes the output file itself.
        acm->WriteToFile = true;
        acm->AddErrorCode = kErrAcmAdd;
        acm->CreateErrorCode = kErrAcmCreate;
        acm->ConnectErrorCode = kErrAcmConnect;
        acm->WavDestAddErrorCode = kErrWavDestAdd;
        acm->WavDestCreateErrorCode = kErrWavDestCreate;
        acm->WavDestConnectErrorCode = kErrWavDestConnect;
        acm->WriterAddErrorCode = kErrWavWriterAdd;
        acm->WriterCreateErrorCode = kErrWavWriterCreate;
        acm->WriterConnectErrorCode = kErrWavWriterConnect;
        acm->FormatErrorCode = kErrAcmFormat;
        if (acm->BuildChain()) {
            ConnectAndForget(audioPin,
                             [&](const media::PinPtr& p) { return acm->ConnectInput(p); });
            acm->ConnectOutput();
        }
        built.progressFilter = acm->WavDest->Filter.get();
        built.chain = std::move(acm);
        break;
    }
    case kx::Format_LAME: {
        auto lame = std::make_unique<TDSLameEncoder>();
        Prepare(*lame, ctx);
        lame->FileName = fileName;
        lame->Lame = s.lame;
        lame->WriteToFile = true;
        lame->AddErrorCode = kErrLameAdd;
        lame->ConnectErrorCode = kErrLameConnect;
        lame->CreateErrorCode = kErrLameCreate;
        lame->DumpAddErrorCode = kErrLameDumpAdd;
        lame->DumpConnectErrorCode = kErrLameDumpConnect;
        lame->DumpCreateErrorCode = kErrLameDumpCreate;
        if (lame->BuildChain()) {
            ConnectAndForget(audioPin,
                             [&](const media::PinPtr& p) { return lame->ConnectInput(p); });
            lame->ConnectOutput();
        }
        built.progressFilter = lame->Dump->Filter.get();
        built.chain = std::move(lame);
        break;
    }
    case kx::Format_OggVorbis: {
        auto ogg = std::make_unique<TDSOGGVorbis>();
        Prepare(*ogg, ctx);
        ogg->FileName = fileName;
        ogg->DeviceEnum = &built.filters;
        ogg->AvgBitRate = s.oggAvgBitRate;
        ogg->MinBitRate = s.oggMinBitRate;
        ogg->MaxBitRate = s.oggMaxBitRate;
        // Any mode other than quality selects bitrate mode.
        ogg->Mode =
            s.oggMode == kx::VM_Quality ? TDSOGGVorbis::VM_Quality : TDSOGGVorbis::VM_Bitrate;
        ogg->Quality = s.oggQuality;
        ogg->EncoderAddErrorCode = kErrVorbisAdd;
        ogg->EncoderCreateErrorCode = kErrVorbisCreate;
        ogg->EncoderConnectErrorCode = kErrVorbisConnect;
        ogg->MuxAddErrorCode = kErrOggMuxAdd;
        ogg->MuxCreateErrorCode = kErrOggMuxCreate;
        ogg->MuxConnectErrorCode = kErrOggMuxConnect;
        ogg->WriterAddErrorCode = kErrOggWriterAdd;
        ogg->WriterCreateErrorCode = kErrOggWriterCreate;
        ogg->WriterConnectErrorCode = kErrOggWriterConnect;
        ogg->WriterInitErrorCode = kErrOggWriterInit;
        ogg->WriterSinkInitErrorCode = kErrOggWriterSinkInit;
        ogg->MuxInitErrorCode = kErrOggMuxInit;
        ogg->EncoderInitErrorCode = kErrVorbisInit;
        if (ogg->BuildChain()) {
            ConnectAndForget(audioPin,
                             [&](const media::PinPtr& p) { return ogg->ConnectInput(p); });
            ogg->ConnectOutput();
        }
        built.progressFilter = ogg->Mux->Filter.get();
        built.chain = std::move(ogg);
        break;
    }
    default:
        break;
    }
}

} // namespace

// Returns nullptr for formats outside this dispatch and for mismatched streams: LAME with video,
// or with no audio, gives nullptr, as does AVI without video, while AVI without audio builds a
// chain with HasAudio false.
std::unique_ptr<BuiltChain>
BuildAudioOrContainerChain(kx::TKXOutputFormat format, const ChainSettings& settings,
                           const ChainContext& ctx, const QString& fileName,
                           media::PinPtr& videoPin, media::PinPtr (&audioPins)[8], bool hasVideo,
                           bool hasAudio) {
    if (!IsAudioOrContainerFormat(format))
        return nullptr;
    const bool audioOnly = IsAudioOnlyChainFormat(format);
    if (audioOnly ? (hasVideo || !hasAudio) : !hasVideo)
        return nullptr;
    auto built = std::make_unique<BuiltChain>();
    switch (format) {
    case kx::Format_AVI:
    case kx::Format_MKV:
        BuildAvi(*built, format == kx::Format_MKV, settings, ctx, fileName, videoPin, audioPins,
                 hasAudio);
        break;
    case kx::Format_DV:
        // DV and Custom use only the first audio pin; the other pins are left untouched.
        BuildDv(*built, settings, ctx, fileName, videoPin, audioPins[0], hasAudio);
        break;
    case kx::Format_Custom:
        BuildCustom(*built, settings, ctx, fileName, videoPin, audioPins[0], hasAudio);
        break;
    default:
        BuildAudioOnly(*built, format, settings, ctx, fileName, audioPins[0]);
    }
    return built;
}

} // namespace engine
