/*
 * Builds and wires three audio output chains on one graph: a compressor picked by name with an
 * optional WAV Dest and file writer, the MP3 encoder with an optional Dump filter, and Vorbis into
 * an Ogg multiplexer and a file writer. In each BuildChain, Prepare and SetCodes give every member
 * filter the chain's graph, texts, handlers and its own error codes. When a filter fails, its
 * LastResult is copied into the chain's LastResult. ConnectInput feeds the encoder. ConnectOutput
 * applies the format or settings first, then links the encoder to the filters after it. Exceptions
 * become false or E_FAIL at each public step.
 */
#include "filters/AudioEncoders.h"

#include "platform/media/ChainInterfaces.h"
#include "platform/media/FilterRegistry.h"

using media::E_FAIL;
using media::HRESULT;
using media::PinPtr;

namespace {

// Copies the chain's graph, error texts and handlers into a member filter. The filter then joins
// the same graph and reports through the chain's handlers. Each BuildChain calls this before
// creating that filter.
template <class C, class F> void Prepare(const C& chain, F& filter) {
    filter.Graph = chain.Graph;
    filter.ErrorTexts = chain.ErrorTexts;
    filter.OnError = chain.OnError;
    filter.OnFilterAdded = chain.OnFilterAdded;
}

// Gives a member filter the codes it reports when it fails to be added, connected or created. A
// failure then names the filter that failed rather than the whole chain.
template <class F> void SetCodes(F& filter, int add, int connect, int create) {
    filter.AddErrorCode = add;
    filter.ConnectErrorCode = connect;
    filter.CreateErrorCode = create;
}

} // namespace

// Returns E_FAIL without touching the graph when the graph or source is missing, or when the
// filter has no free input of majorType. A thrown exception also becomes E_FAIL. Otherwise the
// graph's own Connect result is returned unchanged.
HRESULT ConnectToFreeInput(media::Graph* graph, media::Filter* filter, media::MajorType majorType,
                           const PinPtr& source) {
    try {
        PinPtr input;
        if (!graph || !source ||
            !FindFreePin(filter, int(media::PinDirection::Input), majorType, input))
            return E_FAIL;
        return graph->Connect(source, input);
    } catch (...) {
        return E_FAIL;
    }
}

// --- ACM ------------------------------------------------------------------------------------

TDSACMEncoder::TDSACMEncoder()
    : Writer(std::make_unique<TDSFileWriter>())
    , Encoder(std::make_unique<TDSCatFilter>())
    , WavDest(std::make_unique<TDSBaseFilter>()) {
    ChainName = QStringLiteral("ACM Encoder");
}

TDSACMEncoder::~TDSACMEncoder() = default;

// Creates the compressor by friendly name from DeviceEnum. When WriteToFile is false the build
// stops there and the compressor's output pin is left for the caller; the AVI, DV and custom
// chains link it to their own multiplexer. Otherwise WAV Dest and a file writer with its sink are
// created, and the writer gets FileName.
bool TDSACMEncoder::BuildChain() {
    try {
        Prepare(*this, *Encoder);
        SetCodes(*Encoder, AddErrorCode, ConnectErrorCode, CreateErrorCode);
        Encoder->DeviceEnum = DeviceEnum;
        Encoder->FriendlyName = CodecName;
        Encoder->FilterName = CodecName;
        if (!Encoder->CreateFilter()) {
            // A compressor that is not installed would otherwise leave the run without output
            // and without a word.
            LastResult = Encoder->LastResult;
            ReportError(CreateErrorCode);
            return false;
        }
        if (!WriteToFile)
            return true;
        Prepare(*this, *WavDest);
        SetCodes(*WavDest, WavDestAddErrorCode, WavDestConnectErrorCode, WavDestCreateErrorCode);
        WavDest->FilterName = QStringLiteral("WAV Dest");
        // When WAV Dest or the writer fails, that filter's result is kept in LastResult for the
        // caller.
        if (!WavDest->CreateFromCLSID(media::ChainClsid::WavDest)) {
            LastResult = WavDest->LastResult;
            return false;
        }
        Prepare(*this, *Writer);
        SetCodes(*Writer, WriterAddErrorCode, WriterConnectErrorCode, WriterCreateErrorCode);
        if (!Writer->CreateFilter() || !Writer->QuerySink()) {
            LastResult = Writer->LastResult;
            return false;
        }
        Writer->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

// Releases the compressor, WAV Dest and writer in that order. The AVI chain calls this for every
// stream slot, including slots it never built.
void TDSACMEncoder::ReleaseChain() {
    Encoder->ReleaseFilter();
    WavDest->ReleaseFilter();
    Writer->ReleaseFilter();
}

HRESULT TDSACMEncoder::ConnectInput(const PinPtr& source) {
    LastResult = Encoder->ConnectInput(source);
    return LastResult;
}

bool TDSACMEncoder::GetOutputPin(PinPtr& pin) {
    return Encoder->GetOutputPin(pin);
}

// Worked example: SampleRate 44100, Channels 2, BitsPerSample 16, and offered formats [22050/2/16,
// 44100/2/0, 44100/2/16]. The second entry wins, because a size of 0 counts as any size. With no
// match and a non-empty list, the first entry is set and FormatErrorCode is still reported. With
// an empty list, only the code is reported.
void TDSACMEncoder::ApplyFormat() {
    try {
        PinPtr output;
        // Returns quietly when the compressor has no output pin or no stream-config interface. In
        // the second case LastResult keeps the failed query's result.
        if (!Encoder->GetOutputPin(output))
            return;
        media::IAMStreamConfig* config = nullptr;
        LastResult = Encoder->QueryFilterInterface(config);
        if (media::Failed(LastResult))
            return;
        // The compressor's format list is what its output pin offers; it is empty until the
        // input is connected.
        std::vector<media::MediaType> offered;
        // Entries whose caps cannot be read are skipped. Positions in offered therefore need not
        // match the config's own indices.
        int count = 0;
        if (media::Succeeded(config->GetFormatCount(count))) {
            for (int i = 0; i < count; ++i) {
                media::MediaType t;
                if (media::Succeeded(config->GetStreamCaps(i, t)))
                    offered.push_back(t);
            }
        }
        for (const media::MediaType& t : offered) {
            if (t.samplesPerSec == SampleRate && t.channels == Channels &&
                (t.bitsPerSample == BitsPerSample || t.bitsPerSample == 0)) {
                LastResult = config->SetFormat(t);
                return;
            }
        }
        if (!offered.empty())
            LastResult = config->SetFormat(offered.front());
        ReportError(FormatErrorCode);
    } catch (...) {
    }
}

// ApplyFormat runs first, so the chosen format is set before WAV Dest is connected to the output
// pin. Without WriteToFile, success means only that the compressor has an output pin.
bool TDSACMEncoder::ConnectOutput() {
    try {
        ApplyFormat();
        PinPtr output;
        if (!Encoder->GetOutputPin(output))
            return false;
        if (!WriteToFile)
            return true;
        LastResult = WavDest->ConnectInput(output);
        if (media::Failed(LastResult))
            return false;
        PinPtr wav;
        if (!WavDest->GetOutputPin(wav))
            return false;
        LastResult = Writer->ConnectInput(wav);
        return media::Succeeded(LastResult);
    } catch (...) {
        return false;
    }
}

// --- LAME -----------------------------------------------------------------------------------

TDSLameEncoder::TDSLameEncoder()
    : Encoder(std::make_unique<TDSBaseFilter>())
    , Dump(std::make_unique<TDSDump>()) {
    ChainName = QStringLiteral("LAME Encoder");
}

TDSLameEncoder::~TDSLameEncoder() = default;

// Creates the encoder from its class ID. The Dump filter gets the graph, handlers and codes even
// when WriteToFile is false. It is created and given FileName only when writing to a file.
bool TDSLameEncoder::BuildChain() {
    try {
        Prepare(*this, *Encoder);
        SetCodes(*Encoder, AddErrorCode, ConnectErrorCode, CreateErrorCode);
        Encoder->FilterName = QStringLiteral("LAME");
        if (!Encoder->CreateFromCLSID(media::ChainClsid::LameEncoder)) {
            LastResult = Encoder->LastResult;
            return false;
        }
        Prepare(*this, *Dump);
        SetCodes(*Dump, DumpAddErrorCode, DumpConnectErrorCode, DumpCreateErrorCode);
        if (!WriteToFile)
            return true;
        if (!Dump->CreateFilter() || !Dump->QuerySink()) {
            LastResult = Dump->LastResult;
            return false;
        }
        Dump->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

void TDSLameEncoder::ReleaseChain() {
    Encoder->ReleaseFilter();
    Dump->ReleaseFilter();
}

HRESULT TDSLameEncoder::ConnectInput(const PinPtr& source) {
    LastResult = Encoder->ConnectInput(source);
    return LastResult;
}

bool TDSLameEncoder::GetOutputPin(PinPtr& pin) {
    return Encoder->GetOutputPin(pin);
}

// VBR mode sends the minimum, maximum and quality and no CBR bit rate. CBR mode sends only the bit
// rate. Whichever group the mode does not send stays as the encoder already holds it. A missing
// settings interface leaves LastResult holding the failed query's result.
void TDSLameEncoder::ApplySettings() {
    try {
        media::ILameEncoderSettings* s = nullptr;
        LastResult = Encoder->QueryFilterInterface(s);
        if (media::Failed(LastResult))
            return;
        const TKXLameSettings& l = Lame;
        // Each bool is passed as 1 or 0 in a 32-bit unsigned value.
        auto flag = [](bool on) { return std::uint32_t(on ? 1 : 0); };
        s->SetVariable(flag(l.Audio_LAME_VBR_Mode));
        if (l.Audio_LAME_VBR_Mode) {
            s->SetVariableMin(std::uint32_t(l.Audio_LAME_VBR_Min_Bitrate));
            s->SetVariableMax(std::uint32_t(l.Audio_LAME_VBR_Max_Bitrate));
            s->SetVariableQuality(std::uint32_t(l.Audio_LAME_VBR_Quality));
        } else {
            s->SetBitrate(std::uint32_t(l.Audio_LAME_CBR_Bitrate));
        }
        s->SetChannelMode(std::uint32_t(l.Audio_LAME_Channels_Mode));
        s->SetCRCFlag(flag(l.Audio_LAME_CRC_Protected));
        s->SetCopyrightFlag(flag(l.Audio_LAME_Copyright));
        s->SetOriginalFlag(flag(l.Audio_LAME_Original));
        s->SetForceMono(flag(l.Audio_LAME_Force_Mono));
        s->SetEnforceVBRmin(flag(l.Audio_LAME_Strictly_Enforce_VBR_Min_Bitrate));
        s->SetVoiceMode(flag(l.Audio_LAME_Voice_Encoding_Mode));
        s->SetKeepAllFreq(flag(l.Audio_LAME_Keep_All_Frequencies));
        s->SetStrictISOCompliance(flag(l.Audio_LAME_Strict_ISO_Compilance));
        s->SetNoShortBlock(flag(l.Audio_LAME_Disable_Short_Blocks));
        s->SetXingTag(flag(l.Audio_LAME_Enable_Xing_VBR_Tag));
        s->SetModeFixed(flag(l.Audio_LAME_Mode_Fixed));
        // The output rate is part of the MP3 settings too: without it the file would keep the
        // rate of whatever reaches the encoder.
        s->SetSampleRate(std::uint32_t(std::max(0, l.Audio_LAME_Sample_Rate)));
    } catch (...) {
    }
}

// The settings are applied before the Dump link. Without WriteToFile the encoder's output pin is
// never looked up, so true here says nothing about whether an output pin exists.
bool TDSLameEncoder::ConnectOutput() {
    try {
        ApplySettings();
        if (!WriteToFile)
            return true;
        PinPtr output;
        if (!Encoder->GetOutputPin(output))
            return false;
        LastResult = Dump->ConnectInput(output);
        return media::Succeeded(LastResult);
    } catch (...) {
        return false;
    }
}

// --- Ogg Vorbis -----------------------------------------------------------------------------

TDSOGGVorbis::TDSOGGVorbis()
    : Writer(std::make_unique<TDSFileWriter>())
    , Encoder(std::make_unique<TDSCatFilter>())
    , Mux(std::make_unique<TDSCatFilter>()) {
    ChainName = QStringLiteral("Ogg Vorbis");
}

TDSOGGVorbis::~TDSOGGVorbis() = default;

// Creates the multiplexer, then the encoder, each from DeviceEnum under a fixed friendly name,
// then the writer. Each failure reports its own init code and stops the build at that step. A
// writer that has no file-name sink is a separate failure from one that was never created.
bool TDSOGGVorbis::BuildChain() {
    try {
        Prepare(*this, *Mux);
        SetCodes(*Mux, MuxAddErrorCode, MuxConnectErrorCode, MuxCreateErrorCode);
        Mux->DeviceEnum = DeviceEnum;
        Mux->FriendlyName = QStringLiteral("Ogg Multiplexer");
        Mux->FilterName = Mux->FriendlyName;
        if (!Mux->CreateFilter()) {
            ReportError(MuxInitErrorCode);
            return false;
        }
        Prepare(*this, *Encoder);
        SetCodes(*Encoder, EncoderAddErrorCode, EncoderConnectErrorCode, EncoderCreateErrorCode);
        Encoder->DeviceEnum = DeviceEnum;
        Encoder->FriendlyName = QStringLiteral("Vorbis Encoder");
        Encoder->FilterName = Encoder->FriendlyName;
        if (!Encoder->CreateFilter()) {
            ReportError(EncoderInitErrorCode);
            return false;
        }
        Prepare(*this, *Writer);
        SetCodes(*Writer, WriterAddErrorCode, WriterConnectErrorCode, WriterCreateErrorCode);
        if (!Writer->CreateFilter()) {
            ReportError(WriterInitErrorCode);
            return false;
        }
        if (!Writer->QuerySink()) {
            ReportError(WriterSinkInitErrorCode);
            return false;
        }
        Writer->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

void TDSOGGVorbis::ReleaseChain() {
    Encoder->ReleaseFilter();
    Mux->ReleaseFilter();
    Writer->ReleaseFilter();
}

HRESULT TDSOGGVorbis::ConnectInput(const PinPtr& source) {
    LastResult = Encoder->ConnectInput(source);
    return LastResult;
}

void TDSOGGVorbis::ApplySettings() {
    try {
        media::IPropertyBag* bag = nullptr;
        LastResult = Encoder->QueryFilterInterface(bag);
        if (media::Failed(LastResult))
            return;
        // Both modes write all four properties, with -1 marking the ones the mode does not use.
        // VM_Bitrate with the defaults writes 128, 64, 192 and Quality -1. Any other Mode value,
        // VM_Quality included, writes three -1 bit rates and Quality, which is 0.5 by default.
        if (Mode == VM_Bitrate) {
            bag->Write(QStringLiteral("AvgBitrate"), AvgBitRate);
            bag->Write(QStringLiteral("MinBitrate"), MinBitRate);
            bag->Write(QStringLiteral("MaxBitrate"), MaxBitRate);
            bag->Write(QStringLiteral("Quality"), -1);
        } else {
            bag->Write(QStringLiteral("AvgBitrate"), -1);
            bag->Write(QStringLiteral("MinBitrate"), -1);
            bag->Write(QStringLiteral("MaxBitrate"), -1);
            bag->Write(QStringLiteral("Quality"), Quality);
        }
    } catch (...) {
    }
}

// The encoder is linked to the multiplexer's first free audio input, not simply its first input.
// The multiplexer's output then feeds the writer. The first link that fails returns false, with
// LastResult holding that link's result.
bool TDSOGGVorbis::ConnectOutput() {
    try {
        ApplySettings();
        PinPtr output;
        if (!Encoder->GetOutputPin(output))
            return false;
        LastResult = ConnectToFreeInput(Graph, Mux->Filter.get(), media::MajorType::Audio, output);
        if (media::Failed(LastResult))
            return false;
        PinPtr muxed;
        if (!Mux->GetOutputPin(muxed))
            return false;
        LastResult = Writer->ConnectInput(muxed);
        return media::Succeeded(LastResult);
    } catch (...) {
        return false;
    }
}
