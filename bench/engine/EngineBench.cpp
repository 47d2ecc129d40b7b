// Converts one 1280x720 30 fps MJPEG + PCM AVI (20 s) through the engine to each Standard-MPEG
// target, to WMV (the WMV page's custom settings) and to the MP3 page's output, and through
// ffmpeg with the same codecs, size and bit rates, and prints wall time, peak memory, achieved
// video bit rate (audio for MP3) and PSNR against the input for both.
//
//   engine_bench [work-dir] [runs] [only] the table (median of `runs` runs, default 3); `only`
//                                         keeps the rows whose name contains it ("WMV", "MP3")
//   engine_bench [work-dir] [runs] preview  conversions with the preview shown (pictures
//                                         painted as the window's panel paints them) against
//                                         the same conversions with no preview, alternating,
//                                         beside ffmpeg; ratio shown/hidden, fastest and
//                                         slowest run of each, PSNR of the two outputs
//   engine_bench [work-dir] [runs] cli      preset rows through reelvane-cli as a user runs it
//                                         (own settings folder, process start included), each
//                                         beside ffmpeg asked for what ffprobe finds in our
//                                         output: codecs, size, frame rate and bit rates
//   engine_bench --convert IN OUT N=V...  one engine conversion (used as a child process);
//                                         FORMAT=WMV selects the WMV page's custom settings,
//                                         FORMAT=LAME the MP3 page's chain; PREVIEW=shown or
//                                         PREVIEW=hidden the preview screen

#include "engine/KXVideoEdit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Target {
    const char* name;
    const char* extension;
    QStringList params;     ///< NAME=VALUE pairs for the engine
    QStringList ffmpegArgs; ///< codec and container arguments for ffmpeg
    int videoKbps;          ///< 0: an audio-only target
};

const int kKbps = 4000;

std::vector<Target> Targets() {
    const QString b = QString::number(kKbps);
    return {
        {"MPEG-1 PS",
         "mpg",
         {"OUTPUT_FORMAT=MPEG1", "VIDEO_FORMAT=MPEG1", "AUDIO_FORMAT=MP2", "VIDEO_BITRATE=" + b,
          "AUDIO_BITRATE=224"},
         {"-c:v", "mpeg1video", "-b:v", b + "k", "-c:a", "mp2", "-b:a", "224k", "-ar", "44100",
          "-f", "mpeg"},
         kKbps},
        {"MPEG-2 PS",
         "mpg",
         {"OUTPUT_FORMAT=MPEG2", "VIDEO_FORMAT=MPEG2", "AUDIO_FORMAT=MP2", "VIDEO_BITRATE=" + b,
          "AUDIO_BITRATE=224"},
         {"-c:v", "mpeg2video", "-b:v", b + "k", "-c:a", "mp2", "-b:a", "224k", "-ar", "44100",
          "-f", "vob"},
         kKbps},
        {"MP4 H.264/AAC",
         "mp4",
         {"OUTPUT_FORMAT=MPEG4", "VIDEO_FORMAT=MPEG4", "AUDIO_FORMAT=AAC", "VIDEO_BITRATE=" + b,
          "AUDIO_BITRATE=192"},
         {"-c:v", "libx264", "-preset", "faster", "-b:v", b + "k", "-c:a", "aac", "-b:a", "192k",
          "-ar", "44100"},
         kKbps},
        {"MOV H.264/AAC",
         "mov",
         {"OUTPUT_FORMAT=MOV", "VIDEO_FORMAT=MPEG4", "AUDIO_FORMAT=AAC", "VIDEO_BITRATE=" + b,
          "AUDIO_BITRATE=192"},
         {"-c:v", "libx264", "-preset", "faster", "-b:v", b + "k", "-c:a", "aac", "-b:a", "192k",
          "-ar", "44100"},
         kKbps},
        {"FLV FLV1/MP3",
         "flv",
         {"OUTPUT_FORMAT=FLV", "VIDEO_FORMAT=FLV", "AUDIO_FORMAT=MP3", "VIDEO_BITRATE=" + b,
          "AUDIO_BITRATE=192"},
         {"-c:v", "flv", "-b:v", b + "k", "-c:a", "libmp3lame", "-b:a", "192k", "-ar", "44100"},
         kKbps},
        // The writer's constant rate: one key frame a second, the rate held over half a second.
        {"WMV WMV2/WMA2",
         "wmv",
         {"FORMAT=WMV", "VIDEO_BITRATE=" + b, "AUDIO_FORMAT=192 kbps, 48 kHz, stereo CBR"},
         {"-c:v", "wmv2", "-b:v", b + "k", "-maxrate", b + "k", "-bufsize",
          QString::number(kKbps / 2) + "k", "-g", "30", "-c:a", "wmav2", "-b:a", "192k", "-ar",
          "48000", "-f", "asf"},
         kKbps},
        // The MP3 page: the engine's MP3 chain with its default VBR quality 6, at 44100 Hz.
        {"MP3 page",
         "mp3",
         {"FORMAT=LAME"},
         {"-vn", "-c:a", "libmp3lame", "-q:a", "6", "-ar", "44100"},
         0},
    };
}

struct Measure {
    double seconds = 0;
    double cpuSeconds = 0; ///< user + system time of the child
    long peakKiB = 0;
    bool ok = false;
};

/// Runs a program and measures its wall time and peak resident memory.
Measure RunChild(const QString& program, const QStringList& args) {
    Measure m;
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    m.seconds = timer.nsecsElapsed() / 1e9;
    m.peakKiB = usage.ru_maxrss;
    m.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                   usage.ru_stime.tv_usec / 1e6;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

QString Capture(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(600000);
    return QString::fromLocal8Bit(p.readAll());
}

double StreamKbps(const QString& file, const char* stream) {
    // Sum of the packet sizes over the stream's duration: containers do not all store a rate.
    const QString out =
        Capture("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                            "packet=size,pts_time", "-of", "csv=p=0", file});
    double bytes = 0, first = -1, last = 0;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split(',');
        if (f.size() < 2)
            continue;
        const double t = f[0].toDouble();
        bytes += f[1].toDouble();
        if (first < 0 || t < first)
            first = t;
        last = std::max(last, t);
    }
    const double seconds = last - first + 1.0 / 30;
    return seconds > 0 ? bytes * 8 / seconds / 1000 : 0;
}

// The average the psnr filter prints; 0 when there is none.
double AveragePsnr(const QString& ffmpegOutput) {
    const auto m = QRegularExpression("average:(inf|[0-9.]+)").match(ffmpegOutput);
    if (!m.hasMatch())
        return 0;
    // Identical pictures have no noise to measure.
    return m.captured(1) == "inf" ? std::numeric_limits<double>::infinity()
                                  : m.captured(1).toDouble();
}

double Psnr(const QString& output, const QString& input) {
    // Frames are paired by index (some containers round timestamps to their own clock), and both
    // sides are brought to limited-range 4:2:0 first: the filter compares raw sample values.
    // The index becomes the timestamp in a 1/30 s time base: N/30 in a container's millisecond
    // time base (ASF, FLV) rounds, and the filter then pairs two frames out of three wrongly.
    const QString out = Capture(
        "ffmpeg", {"-v", "info", "-nostats", "-i", output, "-i", input, "-lavfi",
                   "[0:v]scale=1280:720:out_range=tv,format=yuv420p,settb=1/30,setpts=N[a];"
                   "[1:v]scale=out_range=tv,format=yuv420p,settb=1/30,setpts=N[b];[a][b]psnr",
                   "-f", "null", "-"});
    return AveragePsnr(out);
}

// Two outputs of the same settings against each other, frames paired by index.
double PsnrBetween(const QString& a, const QString& b) {
    const QString out = Capture("ffmpeg", {"-v", "info", "-nostats", "-i", a, "-i", b, "-lavfi",
                                           "[0:v]format=yuv420p,settb=1/30,setpts=N[a];"
                                           "[1:v]format=yuv420p,settb=1/30,setpts=N[b];[a][b]psnr",
                                           "-f", "null", "-"});
    return AveragePsnr(out);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int ConvertOne(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    TKXVideoEdit engine;
    bool failed = false;
    engine.OnError = [&](int, const QString& text) {
        std::fprintf(stderr, "error: %s\n", text.toLocal8Bit().constData());
        failed = true;
    };
    engine.Input_AddVideoFile(args[2], -1, -1, -1, 1);
    engine.Input_AddAudioFile(args[2], -1, -1, -1, args[2]);
    const bool lame = args.mid(4).contains(QStringLiteral("FORMAT=LAME"));
    // As the MP3 page maps it: its rate and channels on the MP3 chain's defaults.
    engine.setOutput_Format(lame ? kx::Format_LAME : kx::Format_IndStr_Standard_MPEG);
    engine.setAudio_LAME_Sample_Rate(44100);
    engine.setVideo_FrameRate(0.0); // keep the input's 30 fps, as the program's mapping does
    engine.setOutput_File_Name(args[3]);
    QMap<QString, QString> values;
    for (const QString& pair : args.mid(4))
        values[pair.section('=', 0, 0)] = pair.section('=', 1);
    // The window's panel: every new picture is painted where the screen places it.
    QImage panel(236, 180, QImage::Format_RGB32);
    int painted = 0;
    if (values.contains("PREVIEW")) {
        const bool shown = values.value("PREVIEW") == "shown";
        engine.setVideo_Renderer(shown ? kx::VR_VideoRenderer : kx::VR_NONE);
        engine.Panel_Resize(panel.width(), panel.height());
        QObject::connect(&engine, &TKXVideoEdit::repaintRequested, &engine, [&] {
            const TDSScreenPicture picture = engine.PreviewPicture();
            QPainter p(&panel);
            p.fillRect(panel.rect(), Qt::black);
            if (picture.Frame.isNull())
                return;
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(picture.Placement.Target, picture.Frame);
            ++painted;
        });
    }
    if (values.value("FORMAT") == "WMV") {
        // What the WMV page sets, at the input's size and rate.
        engine.setOutput_Format(kx::Format_WMV);
        engine.setWMV_Mode(kx::KX_WM_CustomSettings);
        engine.setWMV_Custom_Audio_Codec("Windows Media Audio 9.2");
        engine.setWMV_Custom_Audio_Format(values.value("AUDIO_FORMAT"));
        engine.setWMV_Custom_Audio_StreamPresent(true);
        engine.setWMV_Custom_Video_Codec("Windows Media Video 9");
        engine.setWMV_Custom_Video_Width(1280);
        engine.setWMV_Custom_Video_Height(720);
        engine.setWMV_Custom_Video_FrameRate(30);
        engine.setWMV_Custom_Video_KeyFrameInterval(1);
        engine.setWMV_Custom_Video_Bitrate(values.value("VIDEO_BITRATE").toInt());
        engine.setWMV_Custom_Video_Quality(95);
        engine.setWMV_Custom_Video_Mode(kx::KX_SM_CBR);
        engine.setWMV_Custom_Video_StreamPresent(true);
    } else if (!lame) {
        for (const QString& pair : args.mid(4))
            if (!pair.startsWith("PREVIEW="))
                engine.Standard_MPEG_Parameter_Add(pair.section('=', 0, 0), pair.section('=', 1));
    }
    engine.Start();
    engine.WaitForFree(-1);
    if (values.value("PREVIEW") == "shown")
        std::fprintf(stderr, "pictures painted: %d\n", painted);
    return failed || !QFileInfo(args[3]).size() ? 1 : 0;
}

// The same conversions with and without the preview, in one run on one machine: the preview
// must not cost the encoder anything measurable. Wall time depends on everything else the
// machine does; processor time (user + system) of the conversion much less so.
int PreviewTable(const QString& dir, const QString& input, int runs) {
    std::printf("%d runs each, alternating, medians; shown = pictures painted into a 236x180 "
                "panel\n",
                runs);
    std::printf("%-15s %8s %8s %6s %15s %15s %8s %8s %6s %8s %7s %7s\n", "format", "shown s",
                "hidden s", "ratio", "shown min-max", "hidden min-max", "shown cpu", "hidn cpu",
                "ratio", "ffmpeg s", "dB s/h", "dB h/h");
    for (const Target& t : Targets()) {
        const QString name = QString::fromLatin1(t.name);
        if (!name.startsWith("MPEG-1") && !name.startsWith("MP4"))
            continue;
        auto out = [&](const QString& what) {
            return QDir(dir).filePath(what + QLatin1Char('.') + QString::fromLatin1(t.extension));
        };
        std::vector<double> shown, hidden, shownCpu, hiddenCpu, ff;
        bool ok = true;
        for (int r = 0; r < runs; ++r) {
            // Alternate which goes first, so that a drifting machine favours neither.
            for (int k = 0; k < 2; ++k) {
                const bool show = (r + k) % 2 == 0;
                QStringList args = {"--convert", input,
                                    show ? out("shown") : out(QString("hidden%1").arg(r % 2))};
                args += t.params;
                args << (show ? "PREVIEW=shown" : "PREVIEW=hidden");
                const Measure m = RunChild(QCoreApplication::applicationFilePath(), args);
                ok = ok && m.ok;
                (show ? shown : hidden).push_back(m.seconds);
                (show ? shownCpu : hiddenCpu).push_back(m.cpuSeconds);
            }
            QStringList f = {"-y", "-v", "error", "-i", input, "-pix_fmt", "yuv420p"};
            f += t.ffmpegArgs;
            f << out("ffmpeg");
            const Measure m = RunChild("ffmpeg", f);
            ok = ok && m.ok;
            ff.push_back(m.seconds);
        }
        const double a = Median(shown), b = Median(hidden);
        const double ca = Median(shownCpu), cb = Median(hiddenCpu);
        const auto [sMin, sMax] = std::minmax_element(shown.begin(), shown.end());
        const auto [hMin, hMax] = std::minmax_element(hidden.begin(), hidden.end());
        // Shown against hidden, and for scale two hidden runs against each other.
        const double db = PsnrBetween(out("shown"), out("hidden0"));
        const double hh = runs > 1 ? PsnrBetween(out("hidden1"), out("hidden0")) : 0;
        std::printf(
            "%-15s %8.2f %8.2f %6.3f %7.2f-%-7.2f %7.2f-%-7.2f %8.2f %8.2f %6.3f %8.2f %7.2f "
            "%7.2f%s\n",
            t.name, a, b, a / b, *sMin, *sMax, *hMin, *hMax, ca, cb, ca / cb, Median(ff), db, hh,
            ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    return 0;
}

#ifdef REELVANE_CLI
// What ffprobe reads of a stream, as ffmpeg arguments that ask for the same.
QStringList SameAs(const QString& file) {
    // One reading for every field; the rates come from the packets below.
    const QJsonArray streams =
        QJsonDocument::fromJson(
            Capture("ffprobe", {"-v", "error", "-show_entries",
                                "stream=codec_type,codec_name,width,height,r_frame_rate,"
                                "sample_rate,channels",
                                "-of", "json", file})
                .toUtf8())
            .object()
            .value("streams")
            .toArray();
    auto first = [&](const char* type) {
        for (const QJsonValue& v : streams)
            if (v.toObject().value("codec_type").toString() == QLatin1String(type))
                return v.toObject();
        return QJsonObject();
    };
    const QJsonObject v = first("video"), a = first("audio");
    auto field = [](const QJsonObject& o, const char* name) {
        const QJsonValue value = o.value(QLatin1String(name));
        return value.isDouble() ? QString::number(value.toInt()) : value.toString();
    };
    static const QMap<QString, QString> encoders{{"mpeg1video", "mpeg1video"},
                                                 {"mpeg2video", "mpeg2video"},
                                                 {"h264", "libx264"},
                                                 {"mpeg4", "mpeg4"},
                                                 {"flv1", "flv"},
                                                 {"wmv2", "wmv2"},
                                                 {"wmv1", "wmv1"},
                                                 {"mp2", "mp2"},
                                                 {"mp3", "libmp3lame"},
                                                 {"aac", "aac"},
                                                 {"wmav2", "wmav2"},
                                                 {"wmav1", "wmav1"}};
    QStringList args;
    const QString video = field(v, "codec_name");
    if (video.isEmpty()) {
        args << "-vn";
    } else {
        args << "-c:v" << encoders.value(video, video) << "-s"
             << field(v, "width") + "x" + field(v, "height") << "-r" << field(v, "r_frame_rate")
             << "-b:v" << QString::number(std::lround(StreamKbps(file, "v:0"))) + "k"
             << "-pix_fmt"
             << "yuv420p";
        if (video == "h264")
            args << "-preset"
                 << "faster";
    }
    const QString audio = field(a, "codec_name");
    if (!audio.isEmpty())
        args << "-c:a" << encoders.value(audio, audio) << "-b:a"
             << QString::number(std::lround(StreamKbps(file, "a:0"))) + "k"
             << "-ar" << field(a, "sample_rate") << "-ac" << field(a, "channels");
    if (file.endsWith(".mpeg"))
        args << "-f" << (video == "mpeg1video" ? "mpeg" : "vob");
    return args;
}

int CliTable(const QString& dir, const QString& input, int runs) {
    const QString home = QDir(dir).filePath("cli-home");
    QDir().mkpath(home);
    struct Row {
        const char* format;
        const char* preset;
        const char* extension;
    };
    const Row rows[] = {{"mpeg", "0", "mpeg"}, {"mpeg", "1", "mpeg"}, {"mp4", "0", "mp4"},
                        {"flv", "0", "flv"},   {"mov", "2", "mov"},   {"wmv", "5", "wmv"},
                        {"mp3", "2", "mp3"}};
    std::printf("%d runs each, medians; reelvane-cli convert -f FORMAT -p ROW with a settings "
                "folder of its own, ffmpeg asked for what ffprobe reads in our output\n",
                runs);
    // No PSNR here: the rows change size and rate, and ours keep the picture's shape (black
    // borders) where ffmpeg's -s stretches it, so the pictures are not the same to compare.
    std::printf("%-8s %8s %8s %6s %9s %9s %8s %8s  %s\n", "row", "ours s", "ffmpeg s", "ratio",
                "ours MiB", "ffm MiB", "ours kb", "ffm kb", "what ffmpeg was asked");
    for (const Row& row : rows) {
        const QString outDir = QDir(dir).filePath(QString("cli-%1-%2").arg(row.format, row.preset));
        QDir(outDir).removeRecursively();
        QDir().mkpath(outDir);
        const QString ours =
            QDir(outDir).filePath(QFileInfo(input).completeBaseName() + "." + row.extension);
        const QString theirs = QDir(dir).filePath(QString("cli-ffmpeg.") + row.extension);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(home).filePath(".config").toLocal8Bit());
        std::vector<double> ourTimes, ffTimes;
        long ourPeak = 0, ffPeak = 0;
        bool ok = true;
        QStringList asked;
        for (int r = 0; r < runs; ++r) {
            QFile::remove(ours);
            const Measure a = RunChild(
                REELVANE_CLI, {"convert", "-f", row.format, "-p", row.preset, "-o", outDir, input});
            ok = ok && a.ok && QFileInfo(ours).size() > 0;
            if (asked.isEmpty() && ok)
                asked = SameAs(ours);
            QStringList ff = {"-y", "-v", "error", "-i", input};
            ff += asked;
            ff << theirs;
            const Measure b = RunChild("ffmpeg", ff);
            ok = ok && b.ok;
            ourTimes.push_back(a.seconds);
            ffTimes.push_back(b.seconds);
            ourPeak = std::max(ourPeak, a.peakKiB);
            ffPeak = std::max(ffPeak, b.peakKiB);
        }
        const bool audioOnly = QString(row.format) == "mp3";
        const char* stream = audioOnly ? "a:0" : "v:0";
        const double a = Median(ourTimes), b = Median(ffTimes);
        std::printf("%-8s %8.2f %8.2f %6.2f %9.0f %9.0f %8.0f %8.0f  %s%s\n",
                    qPrintable(QString("%1 %2").arg(row.format, row.preset)), a, b, a / b,
                    ourPeak / 1024.0, ffPeak / 1024.0, StreamKbps(ours, stream),
                    StreamKbps(theirs, stream), qPrintable(asked.join(' ')),
                    ok ? "" : "  (a run failed)");
        std::fflush(stdout);
    }
    return 0;
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && QByteArray(argv[1]) == "--convert")
        return ConvertOne(argc, argv);
    QCoreApplication app(argc, argv);
    const QString dir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::temp().filePath("reelvane-bench");
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QDir().mkpath(dir);
    const QString input = QDir(dir).filePath("input-720p30.avi");
    if (!QFileInfo::exists(input)) {
        std::printf("making %s ...\n", input.toLocal8Bit().constData());
        QProcess::execute("gst-launch-1.0", {"-q",
                                             "videotestsrc",
                                             "num-buffers=600",
                                             "pattern=smpte",
                                             "horizontal-speed=6",
                                             "!",
                                             "video/x-raw,width=1280,height=720,framerate=30/1",
                                             "!",
                                             "jpegenc",
                                             "quality=90",
                                             "!",
                                             "avimux",
                                             "name=m",
                                             "!",
                                             "filesink",
                                             "location=" + input,
                                             "audiotestsrc",
                                             "num-buffers=938",
                                             "samplesperbuffer=1024",
                                             "!",
                                             "audio/x-raw,rate=48000,channels=2",
                                             "!",
                                             "m."});
    }
    if (only == "preview")
        return PreviewTable(dir, input, runs);
#ifdef REELVANE_CLI
    if (only == "cli")
        return CliTable(dir, input, runs);
#endif
    std::printf("%d runs each, medians; video target %d kbit/s (kb: the audio rate for MP3, which "
                "has no dB)\n",
                runs, kKbps);
    // REELVANE_BENCH_MD=path also writes the table as Markdown, with the machine it ran on.
    QFile markdown(qEnvironmentVariable("REELVANE_BENCH_MD"));
    QTextStream md(&markdown);
    if (!markdown.fileName().isEmpty() && markdown.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QString cpu = Capture("sh", {"-c", "grep -m1 'model name' /proc/cpuinfo | cut -d: "
                                                 "-f2"})
                                .trimmed();
        md << "# Engine benchmark\n\n"
           << "`bench/engine/engine_bench` on "
           << QDateTime::currentDateTimeUtc().toString(Qt::ISODate) << ": " << cpu << ", "
           << QThread::idealThreadCount() << " threads, "
           << Capture("ffmpeg", {"-version"}).section('\n', 0, 0).section(' ', 0, 2) << ".\n"
           << "Input: 1280x720 30 fps MJPEG (full range, 4:4:4) + PCM AVI of 20 s; video target "
           << kKbps << " kbit/s; " << runs << " runs each, medians; wall time, peak memory, "
           << "achieved rate and PSNR against the input.\n\n"
           << "| format | ours s | ffmpeg s | ratio | ours MiB | ffmpeg MiB | ours kbit/s | "
              "ffmpeg kbit/s | ours dB | ffmpeg dB |\n"
           << "|---|---|---|---|---|---|---|---|---|---|\n";
    }
    std::printf("%-15s %8s %8s %6s %9s %9s %8s %8s %7s %7s\n", "format", "ours s", "ffmpeg s",
                "ratio", "ours MiB", "ffm MiB", "ours kb", "ffm kb", "our dB", "ffm dB");
    for (const Target& t : Targets()) {
        if (!QString::fromLatin1(t.name).contains(only))
            continue;
        const QString ours = QDir(dir).filePath(QString("ours.") + t.extension);
        const QString theirs = QDir(dir).filePath(QString("ffmpeg.") + t.extension);
        std::vector<double> ourTimes, ffTimes;
        long ourPeak = 0, ffPeak = 0;
        bool ok = true;
        for (int r = 0; r < runs; ++r) {
            QStringList args = {"--convert", input, ours};
            args += t.params;
            const Measure a = RunChild(QCoreApplication::applicationFilePath(), args);
            // 4:2:0 as ours: left alone, ffmpeg keeps the clip's 4:4:4 for H.264.
            QStringList ff = {"-y", "-v", "error", "-i", input, "-pix_fmt", "yuv420p"};
            ff += t.ffmpegArgs;
            ff << theirs;
            const Measure b = RunChild("ffmpeg", ff);
            ok = ok && a.ok && b.ok;
            ourTimes.push_back(a.seconds);
            ffTimes.push_back(b.seconds);
            ourPeak = std::max(ourPeak, a.peakKiB);
            ffPeak = std::max(ffPeak, b.peakKiB);
        }
        const double a = Median(ourTimes), b = Median(ffTimes);
        const bool audioOnly = t.videoKbps == 0;
        const char* stream = audioOnly ? "a:0" : "v:0";
        const double ourDb = audioOnly ? 0 : Psnr(ours, input);
        const double ffDb = audioOnly ? 0 : Psnr(theirs, input);
        const double ourKbps = StreamKbps(ours, stream), ffKbps = StreamKbps(theirs, stream);
        std::printf("%-15s %8.2f %8.2f %6.2f %9.0f %9.0f %8.0f %8.0f %7.2f %7.2f%s\n", t.name, a, b,
                    a / b, ourPeak / 1024.0, ffPeak / 1024.0, ourKbps, ffKbps, ourDb, ffDb,
                    ok ? "" : "  (a run failed)");
        if (markdown.isOpen())
            md << QString::asprintf("| %s | %.2f | %.2f | %.2f | %.0f | %.0f | %.0f | %.0f | %s | "
                                    "%s |%s\n",
                                    t.name, a, b, a / b, ourPeak / 1024.0, ffPeak / 1024.0, ourKbps,
                                    ffKbps,
                                    audioOnly ? "-" : qPrintable(QString::number(ourDb, 'f', 2)),
                                    audioOnly ? "-" : qPrintable(QString::number(ffDb, 'f', 2)),
                                    ok ? "" : " a run failed |");
        std::fflush(stdout);
    }
    return 0;
}
