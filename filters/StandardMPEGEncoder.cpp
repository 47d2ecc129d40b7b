/*
 * Builds and configures the MPEG-family output chain of two filters held by this object.
 * BuildChain creates the encoder, passing on the graph, error handler, texts and error codes, and
 * then creates the file writer for FileName. ConnectVideo and ConnectAudio feed the encoder's
 * inputs 1 and 2. ApplyAndConnectOutput turns the name and value parameter lists into encoder
 * settings and only then links the encoder's output to the writer; ReleaseChain releases both
 * filters.
 */
#include "filters/StandardMPEGEncoder.h"

#include "platform/media/FilterRegistry.h"

#include <optional>

using namespace media::StandardMpeg;

namespace {

// Only a to z change, so non-ASCII letters keep their case; names and values are thus matched
// without regard to ASCII case, e.g. "ipod nano" becomes "IPOD NANO".
QString AsciiUpper(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    return out;
}

struct Word {
    const char* text;
    std::int32_t number;
};

// Whole-string, exact comparison in list order; the first match wins, and no match yields nullopt
// so the caller keeps its default. Nothing is trimmed, so " DVD" matches no word.
std::optional<std::int32_t> Lookup(std::initializer_list<Word> words, const QString& value) {
    for (const Word& w : words)
        if (value == QLatin1String(w.text))
            return w.number;
    return std::nullopt;
}

} // namespace

// Both parts exist from construction on; BuildChain, the connect methods and ReleaseChain
// dereference them without checking.
TDSStandardMPEGEncoder::TDSStandardMPEGEncoder()
    : Writer(std::make_unique<TDSFileWriter>())
    , Encoder(std::make_unique<TDSBaseFilter>()) {}

TDSStandardMPEGEncoder::~TDSStandardMPEGEncoder() = default;

// On a failed creation the part's LastResult is copied into this object's, so the caller sees the
// cause; any exception yields false.
bool TDSStandardMPEGEncoder::BuildChain() {
    try {
        Encoder->Graph = Graph;
        Encoder->OnError = OnError;
        Encoder->ErrorTexts = ErrorTexts;
        Encoder->AddErrorCode = AddErrorCode;
        Encoder->CreateErrorCode = CreateErrorCode;
        Encoder->FilterName = QStringLiteral("Standard MPEG");
        if (!Encoder->CreateFromCLSID(media::Clsid::StandardMpeg)) {
            LastResult = Encoder->LastResult;
            return false;
        }
        Writer->Graph = Graph;
        Writer->OnError = OnError;
        Writer->FilterName = FileName;
        if (!Writer->CreateFilter()) {
            LastResult = Writer->LastResult;
            return false;
        }
        // Without a file-sink interface on the writer the file name is not handed over, and the
        // chain still counts as built.
        if (Writer->QuerySink())
            Writer->SetFileName(FileName);
        return true;
    } catch (...) {
        return false;
    }
}

void TDSStandardMPEGEncoder::ReleaseChain() {
    Encoder->ReleaseFilter();
    Writer->ReleaseFilter();
}

media::HRESULT TDSStandardMPEGEncoder::ConnectVideo(const media::PinPtr& source) {
    return Encoder->ConnectInputAt(1, source);
}

media::HRESULT TDSStandardMPEGEncoder::ConnectAudio(const media::PinPtr& source) {
    return Encoder->ConnectInputAt(2, source);
}

// Parameters are applied before the output pin is fetched, so the encoder is configured before the
// writer connects; true follows once the encoder gives an output pin.
bool TDSStandardMPEGEncoder::ApplyAndConnectOutput() {
    try {
        ApplyParameters();
        media::PinPtr output;
        if (!Encoder->GetOutputPin(output))
            return false;
        Writer->ConnectInput(output);
        return true;
    } catch (...) {
        return false;
    }
}

void TDSStandardMPEGEncoder::ApplyParameters() {
    try {
        if (!Encoder->Filter)
            return;
        // Defaults used for every parameter that is absent or given an unknown word: MPEG-2 output
        // with no constraint, CBR at 6000 kbit/s with bounds 0 to 9000, and stereo audio at 44100
        // Hz and 192 kbit/s. Bitrates here are in kbit/s and are multiplied by 1000 when sent.
        std::int32_t outputFormat = OutMpeg2, constraint = ConNone, videoFormat = VidMpeg2,
                     audioFormat = AudMpeg, mode = ModeCbr, width = 0, height = 0,
                     videoBitrate = 6000, videoBitrateMin = 0, videoBitrateMax = 9000, vbv = 0,
                     channels = 2, sampleRate = 44100, audioBitrate = 192;
        double frameRate = 0.0;

        media::IStandardMPEGConfig* config = nullptr;
        LastResult = Encoder->QueryFilterInterface(config);
        if (media::Failed(LastResult))
            return;

        // The names list sets the count; a missing values list makes every value empty, so any
        // integer parameter then fails to parse.
        const int count = ParameterNames ? ParameterNames->Count() : 0;
        for (int i = 0; i < count; ++i) {
            const QString name = AsciiUpper(ParameterNames->Get(i));
            const QString value = AsciiUpper(ParameterValues ? ParameterValues->Get(i) : QString());
            // Trims and parses base 10; on failure the target keeps its value and false comes
            // back, which ends the method below before any setting reaches the encoder. Example: "
            // 720 " sets 720, "720PX" stops everything.
            auto integer = [&value](std::int32_t& target) {
                bool ok = false;
                const int parsed = value.trimmed().toInt(&ok, 10);
                if (ok)
                    target = parsed;
                return ok;
            };
            // An unknown word leaves the default in place and does not stop the loop.
            auto word = [&value](std::int32_t& target, std::initializer_list<Word> words) {
                if (auto n = Lookup(words, value))
                    target = *n;
            };
            bool ok = true;
            if (name == QLatin1String("OUTPUT_FORMAT"))
                word(outputFormat, {{"MPEG1", 1},
                                    {"MPEG2", 2},
                                    {"VCD", 3},
                                    {"SVCD", 4},
                                    {"DVD", 5},
                                    {"VCD-STILL", 6},
                                    {"SVCD-STILL", 7},
                                    {"MPEG4", 8},
                                    {"3GP", 9},
                                    {"MOV", 10},
                                    {"3G2", 11},
                                    {"PSP", 12},
                                    {"AVI", 13},
                                    {"RM", 14},
                                    {"FLV", 16},
                                    {"MPEG2 TS", 17}});
            else if (name == QLatin1String("CONSTRAINT"))
                word(constraint, {{"NONE", 0},
                                  {"NTSC", 1},
                                  {"FILM", 2},
                                  {"PAL", 3},
                                  {"IPOD", 4},
                                  {"IPOD-NANO", 5},
                                  // The editor and the preset rows store "iPod Nano" with a
                                  // blank; without this the row would encode for no player.
                                  {"IPOD NANO", 5},
                                  {"IPHONE", 6},
                                  {"HD", 7}});
            else if (name == QLatin1String("VIDEO_FORMAT"))
                word(videoFormat,
                     {{"NONE", 0}, {"MPEG1", 1}, {"MPEG2", 2}, {"MPEG4", 3}, {"FLV", 6}});
            else if (name == QLatin1String("AUDIO_FORMAT"))
                word(audioFormat, {{"NONE", 0},
                                   {"MP3", 1},
                                   {"MP2", 1},
                                   {"AC3", 3},
                                   {"PCM", 4},
                                   {"WAV", 5},
                                   {"AAC", 6}});
            else if (name == QLatin1String("VIDEO_BITRATE_MODE"))
                word(mode, {{"CBR", 0}, {"MVBR", 2}});
            else if (name == QLatin1String("WIDTH"))
                ok = integer(width);
            else if (name == QLatin1String("HEIGHT"))
                ok = integer(height);
            else if (name == QLatin1String("FRAMERATE")) {
                // A decimal comma is accepted, so "29,97" becomes 29.97; text that still fails
                // keeps the previous rate without stopping.
                bool parsed = false;
                const double fps = QString(value)
                                       .replace(QLatin1Char(','), QLatin1Char('.'))
                                       .trimmed()
                                       .toDouble(&parsed);
                if (parsed)
                    frameRate = fps;
            } else if (name == QLatin1String("VIDEO_BITRATE"))
                ok = integer(videoBitrate);
            else if (name == QLatin1String("VIDEO_BITRATE_MIN"))
                ok = integer(videoBitrateMin);
            else if (name == QLatin1String("VIDEO_BITRATE_MAX"))
                ok = integer(videoBitrateMax);
            else if (name == QLatin1String("VBV_BUFFER_SIZE"))
                ok = integer(vbv);
            else if (name == QLatin1String("AUDIO_CHANNELS"))
                ok = integer(channels);
            else if (name == QLatin1String("AUDIO_SAMPLE_RATE"))
                ok = integer(sampleRate);
            else if (name == QLatin1String("AUDIO_BITRATE"))
                ok = integer(audioBitrate);
            // Only a bad integer aborts; unknown names, unknown words and bad frame rates are
            // passed over.
            if (!ok)
                return;
        }

        // Every result goes to LastResult, so after an early return it holds the call that failed.
        auto step = [this](media::HRESULT hr) {
            LastResult = hr;
            return media::Succeeded(hr);
        };
        // The output format and constraint are set before the settings object is fetched, and the
        // individual settings follow. The first failure ends the sequence, leaving the remaining
        // settings unsent.
        if (!step(config->SetOutputFormat(outputFormat, constraint)))
            return;
        media::IStandardMPEGSettings* settings = nullptr;
        if (!step(config->GetSettings(settings)) || !settings)
            return;
        if (!step(settings->SetVideoFormat(videoFormat)) ||
            !step(settings->SetAudioFormat(audioFormat)) ||
            !step(settings->SetVideoBitrateMode(mode)) || !step(settings->SetVBVBufferSize(vbv)) ||
            !step(settings->SetWidth(width)) || !step(settings->SetHeight(height)))
            return;
        // In CBR only the target rate goes out; in MVBR the minimum, maximum and target go out in
        // that order, each times 1000 (6000 becomes 6000000). Any other mode sends no video rate.
        if (mode == ModeCbr) {
            if (!step(settings->SetVideoBitrate(videoBitrate * 1000)))
                return;
        } else if (mode == ModeMvbr) {
            // The asked rate is the target inside the bounds; without it the encoder would pick
            // any rate up to the maximum.
            if (!step(settings->SetVideoBitrateMin(videoBitrateMin * 1000)) ||
                !step(settings->SetVideoBitrateMax(videoBitrateMax * 1000)) ||
                !step(settings->SetVideoBitrate(videoBitrate * 1000)))
                return;
        }
        // The audio bitrate is scaled like the video rates (192 becomes 192000); frame rate,
        // sample rate and channel count go out as parsed.
        if (!step(settings->SetAudioBitrate(audioBitrate * 1000)) ||
            !step(settings->SetFrameRate(frameRate)) ||
            !step(settings->SetAudioSampleRate(sampleRate)) ||
            !step(settings->SetAudioChannels(channels)))
            return;
    } catch (...) {
    }
}
