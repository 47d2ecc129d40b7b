// Converts the same short clips with `reelvane-cli convert --jobs 1` and `--jobs 2`, and with
// ffmpeg one process at a time and two at a time, in alternating rounds, and prints the times
// side by side with the machine's load. Every output of every round is checked with ffprobe
// (codec, size, audio, duration).
//
//   parallel_convert [FILES [ROUNDS [SECONDS]]]     defaults: 8 files, 3 rounds, 4 s clips
//
// Exit status 0 when every output of every round was good.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Times four ways of converting the same set of identical clips to FLV: the reelvane CLI with one
// and with two jobs, and ffmpeg run one or two processes at a time. One synthetic clip is made
// with ffmpeg and copied to every input. Each runner gets one untimed warm-up, then every round
// runs all four in turn into a freshly emptied folder. After each run, every expected output is
// probed with ffprobe, and failed runs add no time but count all their outputs as bad. Medians,
// best times and the speed-up of two over one are printed at the end.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Waits up to 10 minutes and succeeds only on a normal exit with code 0; the given environment
// replaces the inherited one only when it is non-empty.
bool Run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QString LoadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QStringLiteral("?");
}

/// Whether @p file holds FLV video of the clip's size and MP3 audio, as long as the clip.
bool GoodOutput(const QString& file, double seconds, QString* why) {
    // With default=nw=1, ffprobe prints bare key=value lines, so substring checks and the
    // duration= prefix below are enough to read it.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_entries",
                        "format=duration:stream=codec_name,codec_type,width,height", "-of",
                        "default=nw=1", file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        *why = file + ": ffprobe cannot read it";
        return false;
    }
    const QString text = QString::fromLatin1(p.readAllStandardOutput());
    const bool video = text.contains("codec_name=flv1") &&
                       text.contains(QStringLiteral("width=%1").arg(kWidth)) &&
                       text.contains(QStringLiteral("height=%1").arg(kHeight));
    const bool audio = text.contains("codec_name=mp3");
    double duration = 0;
    for (const QString& line : text.split('\n'))
        if (line.startsWith("duration="))
            duration = line.mid(9).toDouble();
    // Duration may be off by 0.15 s, so a 4 s clip passes from 3.85 to 4.15 s; on failure, why
    // holds the whole probe output joined into one line.
    if (!video || !audio || std::abs(duration - seconds) > 0.15) {
        *why = file + ": " + QString(text).replace('\n', ' ');
        return false;
    }
    return true;
}

// One conversion method: run gets every input and an output folder, seconds gets one entry per
// successful timed round, and badOutputs sums failed checks over all rounds.
struct Runner {
    QString name;
    std::function<bool(const QStringList& inputs, const QString& out)> run;
    std::vector<double> seconds;
    int badOutputs = 0;
};

// Sorts a copy, so the caller's times keep their order; empty gives 0, and an even count averages
// the two middle values, so 1, 2, 3, 4 gives 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 8;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const double clipSeconds = argc > 3 ? std::atof(argv[3]) : 4.0;
    // atoi and atof return 0 for text they cannot parse, so such arguments also end here.
    if (files <= 0 || rounds <= 0 || clipSeconds <= 0) {
        std::fprintf(stderr, "usage: parallel_convert [FILES [ROUNDS [SECONDS]]]\n");
        return 64;
    }
    QTemporaryDir dir;
    const QDir root(dir.path());
    root.mkpath("config");
    QStringList inputs;
    const QString clip = root.filePath("clip.avi");
    if (!Run("ffmpeg", {"-v",
                        "error",
                        "-y",
                        "-f",
                        "lavfi",
                        "-i",
                        QStringLiteral("testsrc=size=%1x%2:rate=25").arg(kWidth).arg(kHeight),
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=48000",
                        "-t",
                        QString::number(clipSeconds),
                        "-c:v",
                        "mjpeg",
                        "-q:v",
                        "3",
                        "-c:a",
                        "pcm_s16le",
                        "-ac",
                        "2",
                        clip})) {
        std::fprintf(stderr, "cannot make the clip with ffmpeg\n");
        return 1;
    }
    // Every input is a byte copy of the one clip, so all conversions do the same work.
    for (int i = 0; i < files; ++i) {
        inputs << root.filePath(QStringLiteral("c%1.avi").arg(i));
        QFile::copy(clip, inputs.last());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points XDG_CONFIG_HOME at an empty folder in the temporary directory instead of the user's
    // own.
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));

    // Builds a runner for a fixed job count with the inputs appended after the options; env is
    // captured by reference, so it must outlive every runner.
    const auto reelvane = [&](int jobs) {
        return [&env, jobs](const QStringList& in, const QString& out) {
            return Run(REELVANE_CLI,
                       QStringList{"convert", "-f", "flv", "-p", "3", "--jobs",
                                   QString::number(jobs), "-o", out} +
                           in,
                       env);
        };
    };
    // ffmpeg with the same codecs and rates, N processes at a time.
    const auto ffmpeg = [](int atOnce) {
        return [atOnce](const QStringList& in, const QString& out) {
            QDir().mkpath(out);
            bool ok = true;
            // Starts atOnce processes and waits for all of them before the next batch, so 8 inputs
            // two at a time run as four pairs and a slow file holds up its partner's slot.
            for (int first = 0; first < in.size(); first += atOnce) {
                std::vector<std::unique_ptr<QProcess>> running;
                for (int i = first; i < std::min<int>(first + atOnce, in.size()); ++i) {
                    auto p = std::make_unique<QProcess>();
                    p->start("ffmpeg",
                             {"-v", "error", "-y", "-i", in[i], "-c:v", "flv", "-b:v", "128k",
                              "-c:a", "libmp3lame", "-b:a", "64k",
                              QDir(out).filePath(QFileInfo(in[i]).completeBaseName() + ".flv")});
                    running.push_back(std::move(p));
                }
                for (auto& p : running)
                    ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
            }
            return ok;
        };
    };
    // Order matters: the speed-up line divides runner 0 by 1 and runner 2 by 3.
    std::vector<Runner> runners;
    runners.push_back({"reelvane --jobs 1", reelvane(1), {}, 0});
    runners.push_back({"reelvane --jobs 2", reelvane(2), {}, 0});
    runners.push_back({"ffmpeg 1 at a time", ffmpeg(1), {}, 0});
    runners.push_back({"ffmpeg 2 at a time", ffmpeg(2), {}, 0});

    std::printf("%d clips of %.1f s, %dx%d MJPEG + PCM, to FLV (128 kbit/s video, MP3 audio); "
                "%d cores\n",
                files, clipSeconds, kWidth, kHeight, QThread::idealThreadCount());
    std::printf("load average before: %s\n", qPrintable(LoadAverage()));
    // Untimed: the first run of each loads the plug-ins and fills the caches.
    for (Runner& r : runners)
        r.run(inputs.mid(0, 1), root.filePath("warm-up"));
    QStringList problems;
    for (int round = 0; round < rounds; ++round) {
        for (Runner& r : runners) {
            // Each runner has its own folder, out-0 to out-3, emptied first so outputs left from
            // an earlier round cannot pass the checks.
            const QString out = root.filePath(QStringLiteral("out-%1").arg(&r - runners.data()));
            QDir(out).removeRecursively();
            QElapsedTimer clock;
            clock.start();
            const bool ran = r.run(inputs, out);
            const double took = clock.elapsed() / 1000.0;
            if (ran) // a failed run is no time
                r.seconds.push_back(took);
            // Every expected output name is checked; when the run failed, each input counts as one
            // bad output without probing.
            for (const QString& input : inputs) {
                QString why;
                const QString output =
                    QDir(out).filePath(QFileInfo(input).completeBaseName() + ".flv");
                if (!ran || !GoodOutput(output, clipSeconds, &why)) {
                    ++r.badOutputs;
                    problems << r.name + ": " + (ran ? why : QStringLiteral("the run failed"));
                }
            }
            std::printf("  round %d  %-20s %6.2f s%s   load %s\n", round + 1, qPrintable(r.name),
                        took, ran ? "" : " (failed)", qPrintable(LoadAverage()));
            // Flushing shows each round's line at once even when stdout is piped.
            std::fflush(stdout);
        }
    }
    std::printf("\n%-22s %10s %10s %10s %10s\n", "", "median s", "best s", "per file",
                "bad outputs");
    // The per-file column is the median round time divided by the file count, so 6.4 s for 8 files
    // prints 0.800.
    for (const Runner& r : runners)
        std::printf("%-22s %10.2f %10.2f %10.3f %10d\n", qPrintable(r.name), Median(r.seconds),
                    r.seconds.empty() ? 0.0 : *std::min_element(r.seconds.begin(), r.seconds.end()),
                    Median(r.seconds) / files, r.badOutputs);
    // A ratio above 1 means two at a time was faster; medians of 10 s and 6 s print 1.67x.
    std::printf("\nspeed-up of 2 jobs over 1 (median): reelvane %.2fx, ffmpeg %.2fx\n",
                Median(runners[0].seconds) / Median(runners[1].seconds),
                Median(runners[2].seconds) / Median(runners[3].seconds));
    std::printf("load average after: %s\n", qPrintable(LoadAverage()));
    // Only the first ten problems are printed, but the exit status counts all of them.
    for (const QString& p : problems.mid(0, 10))
        std::printf("bad: %s\n", qPrintable(p));
    return problems.isEmpty() ? 0 : 1;
}
