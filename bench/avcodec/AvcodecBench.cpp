// Encodes the same 1280x720 30 fps 10 s input with rvavcodecvenc and with ffmpeg for each
// codec and prints wall time, achieved bit rate (sum of packet sizes) and PSNR side by side.
// DV gets its own 720x576 25 fps input, the only system near that size.
//
// Usage: avcodec_bench [work-dir] [bitrate-kbps]   (default: a temporary dir, 4000)

#include "platform/media/avcodec/AvcodecVideoEncoder.h"
#include "platform/media/detail/GstRef.h"

#include <gst/gst.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

using media::detail::GstMessageRef;
using media::detail::GstRef;

// Runs a pipeline description to EOS; returns wall seconds, or nothing on error.
std::optional<double> RunPipeline(const std::string& description) {
    // gst_parse_launch can return a pipeline and still set a recoverable error; both cases count
    // as failure.
    GError* error = nullptr;
    GstRef<GstElement> pipeline(gst_parse_launch(description.c_str(), &error));
    if (!pipeline || error) {
        std::fprintf(stderr, "parse: %s\n", error ? error->message : "?");
        g_clear_error(&error);
        return std::nullopt;
    }
    GstRef<GstBus> bus(gst_element_get_bus(pipeline.get()));
    // The clock starts just before PLAYING, so preroll and caps negotiation are part of the
    // measured time.
    const auto start = Clock::now();
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);
    // Blocks for up to 600 s waiting for the first EOS or ERROR. On timeout msg is null, ok
    // becomes false, and nothing is printed.
    const GstMessageRef held(gst_bus_timed_pop_filtered(
        bus.get(), 600 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    GstMessage* msg = held.get();
    // Taken before the NULL state change, so pipeline teardown is not counted.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError* e = nullptr;
        gst_message_parse_error(msg, &e, nullptr);
        std::fprintf(stderr, "pipeline error: %s\n", e->message);
        g_clear_error(&e);
    }
    return ok ? std::optional<double>(seconds) : std::nullopt;
}

std::optional<double> RunTool(const QString& program, const QStringList& args, QString* output) {
    QProcess process;
    // Merged so that ffmpeg's stderr, where the psnr filter reports, ends up in output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    const auto start = Clock::now();
    process.start(program, args);
    // Allows 10 s to start and 10 min to finish; either timeout returns no time and leaves output
    // untouched.
    if (!process.waitForStarted(10000) || !process.waitForFinished(600000))
        return std::nullopt;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    // A crash or a nonzero exit has already filled output, so callers can print the log.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return seconds;
}

// Example: packets summing 5,000,000 bytes over 10 s give 5e6*8/10/1000 = 4000 kbit/s. seconds is
// the nominal clip length passed in, not a duration read from the file. The result is -1 when
// ffprobe fails.
double VideoKbps(const QString& path, double seconds) {
    QString out;
    if (!RunTool("ffprobe",
                 {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size", "-of",
                  "csv=p=0", path},
                 &out))
        return -1;
    qint64 bytes = 0;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        bytes += line.trimmed().toLongLong();
    return bytes * 8 / seconds / 1000;
}

// Frames are paired by index: mpegpsmux and flvmux truncate timestamps to 90 kHz / 1 ms ticks,
// which would make pairing by timestamp compare neighbouring frames.
double Psnr(const QString& encoded, const QString& reference) {
    QString out;
    // With setpts=N in a 1/25 time base, frame 3 of each stream gets pts 3 (0.12 s), so the filter
    // pairs third with third whatever timestamps the muxer stored.
    if (!RunTool("ffmpeg",
                 {"-hide_banner", "-nostdin", "-i", encoded, "-i", reference, "-lavfi",
                  "[0:v]settb=1/25,setpts=N[a];[1:v]settb=1/25,setpts=N[b];[a][b]psnr", "-f",
                  "null", "-"},
                 &out))
        return -1;
    // Takes the first average figure after PSNR in ffmpeg's log. No summary, or a figure that is
    // not digits and dots, gives -1.
    const auto m = QRegularExpression(R"(PSNR .*average:([0-9.]+))").match(out);
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// num-buffers is fps*seconds, e.g. 30*10 = 300 frames. y4menc writes raw I420, so both encoders
// read identical frames, and the moving bars give them motion to code.
bool MakeInput(const QString& path, int width, int height, int fps, int seconds) {
    return RunPipeline("videotestsrc pattern=smpte horizontal-speed=6 num-buffers=" +
                       std::to_string(fps * seconds) +
                       " ! video/x-raw,format=I420,width=" + std::to_string(width) +
                       ",height=" + std::to_string(height) + ",framerate=" + std::to_string(fps) +
                       "/1 ! y4menc ! filesink location=" + path.toStdString())
        .has_value();
}

} // namespace

int main(int argc, char** argv) {
    gst_init(&argc, &argv);
    // Must follow gst_init; without the registration the pipeline text naming rvavcodecvenc fails
    // to parse.
    if (!RegisterAvcodecVideoEncoder()) {
        std::fprintf(stderr, "rvavcodecvenc could not be registered\n");
        return 1;
    }
    // Created even when a work dir is given; its directory is removed when tmp goes out of scope
    // at the end of main.
    QTemporaryDir tmp;
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();
    // Passed as-is to rvavcodecvenc's bitrate property and, with a k suffix, as ffmpeg's -b:v.
    const int kbps = argc > 2 ? std::atoi(argv[2]) : 4000;
    QDir().mkpath(dir);
    const int seconds = 10;
    const QString hd = dir + "/in720p.y4m";
    const QString sd = dir + "/in576.y4m";
    if (!MakeInput(hd, 1280, 720, 30, seconds) || !MakeInput(sd, 720, 576, 25, seconds)) {
        std::fprintf(stderr, "could not write the inputs\n");
        return 1;
    }

    // codec is the value of the element's codec property and ffmpegCodec the ffmpeg encoder; the
    // two differ for FLV (flv1 against flv). muxer is used only on our side. ext is shared by both
    // outputs, so ffmpeg picks its container from the extension. dv selects the 576-line input.
    struct Case {
        const char* codec;
        const char* ffmpegCodec;
        const char* muxer;
        const char* ext;
        bool dv;
    };
    const Case cases[] = {
        {"mpeg1video", "mpeg1video", "mpegpsmux", "mpg", false},
        {"mpeg2video", "mpeg2video", "mpegpsmux", "mpg", false},
        {"mpeg4", "mpeg4", "mp4mux", "mp4", false},
        {"flv1", "flv", "flvmux", "flv", false},
        {"wmv1", "wmv1", "avmux_asf", "wmv", false},
        {"wmv2", "wmv2", "avmux_asf", "wmv", false},
        {"dvvideo", "dvvideo", "avimux", "avi", true},
    };
    std::printf("input 1280x720 30 fps %d s (DV: 720x576 25 fps), target %d kbit/s, %d cores\n",
                seconds, kbps, static_cast<int>(std::thread::hardware_concurrency()));
    std::printf("%-11s | %9s %9s | %9s %9s | %8s %8s\n", "codec", "ours s", "ffmpeg s", "ours kb/s",
                "ffm kb/s", "ours dB", "ffm dB");
    for (const Case& c : cases) {
        const QString input = c.dv ? sd : hd;
        const QString ours = dir + "/ours_" + c.codec + "." + c.ext;
        const QString theirs = dir + "/ffmpeg_" + c.codec + "." + c.ext;
        // videoconvert lets the encoder negotiate a raw format it accepts from y4mdec's output.
        const auto oursTime =
            RunPipeline("filesrc location=" + input.toStdString() +
                        " ! y4mdec ! videoconvert ! rvavcodecvenc codec=" + c.codec +
                        " bitrate=" + std::to_string(kbps) + " ! " + c.muxer +
                        " ! filesink location=" + ours.toStdString());
        // -y overwrites an output left by an earlier run, and -nostdin keeps ffmpeg from reading
        // the terminal.
        QStringList args{"-v", "error", "-y", "-nostdin", "-i", input, "-c:v", c.ffmpegCodec};
        // DV has a fixed stream rate, so ffmpeg gets no -b:v for it.
        if (!c.dv)
            args << "-b:v" << QString("%1k").arg(kbps);
        args << theirs;
        QString log;
        const auto theirsTime = RunTool("ffmpeg", args, &log);
        // A failed ffmpeg run still gets its row, with -1 wherever a value could not be measured.
        if (!theirsTime)
            std::fprintf(stderr, "ffmpeg %s failed: %s\n", c.ffmpegCodec, qPrintable(log));
        std::printf("%-11s | %9.2f %9.2f | %9.0f %9.0f | %8.2f %8.2f\n", c.codec,
                    oursTime.value_or(-1), theirsTime.value_or(-1), VideoKbps(ours, seconds),
                    VideoKbps(theirs, seconds), Psnr(ours, input), Psnr(theirs, input));
        // Flushed per row so progress shows even when stdout is piped.
        std::fflush(stdout);
    }
    return 0;
}
