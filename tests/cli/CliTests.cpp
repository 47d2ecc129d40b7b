/*
 * End-to-end tests of the reelvane-cli program, each run as a child process against media made
 * once per suite in a shared temporary folder. Every run sets XDG_CONFIG_HOME to the same folder
 * under it, so the program reads and writes a settings store of its own and never the user's. Run
 * merges the child's two channels into one log, RunSplit keeps standard output (JSON lines) apart
 * from standard error (the log), and StderrOnTerminal spawns the child with standard error on a
 * pseudo-terminal to see the progress figure. The tests check exit statuses (0 done, 1 some file
 * failed, 2 usage error, 130 after SIGTERM), log lines, JSON objects and the probed outputs.
 */
#include "CliTestSupport.h"
#include "tests/support/TestMedia.h"
#include "util/UniqueFd.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes an explicit environment, so StderrOnTerminal copies this process's own from
// environ.
extern char** environ;

namespace {

class Cli : public ::testing::Test {
protected:
    // Runs once before the suite's first test; every test reads the same clip and damaged copy, so
    // none may change or remove them.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        clip_ = dir_->filePath("clip.avi");
        ASSERT_TRUE(testsupport::MakeTestAvi(clip_, 2.0));
        // Cut inside its headers: nothing of it can be read (a file cut later converts as far
        // as it goes, with a warning).
        damaged_ = dir_->filePath("damaged.avi");
        // Only the first 1000 bytes of the clip are kept in the damaged copy.
        ASSERT_TRUE(testsupport::MakeTruncatedCopyBytes(clip_, damaged_, 1000));
    }
    // Deleting the QTemporaryDir removes its folder with every output and config file the tests
    // wrote into it.
    static void TearDownTestSuite() { delete dir_; }

    /// Runs reelvane-cli with a settings store of its own; answers the exit code.
    int Run(const QStringList& args, QString* output = nullptr) {
        // Merged channels keep the log lines and error lines in the order the program wrote them.
        // A run that outlives the 180-second wait is recorded as a failure but the test goes on
        // with whatever was read.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir_->filePath("config"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(REELVANE_CLI, args);
        EXPECT_TRUE(p.waitForFinished(180000));
        if (output)
            *output = QString::fromLocal8Bit(p.readAll());
        // A crash or kill yields -1, a value no case expects, so it cannot pass as exit status 0,
        // 1 or 2.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    struct Outcome {
        int code = -1;
        QString out, err;
    };
    /// Runs reelvane-cli with standard output and standard error apart.
    Outcome RunSplit(const QStringList& args) {
        // Separate channels let tests check that standard output holds only JSON and that usage
        // errors print nothing there.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir_->filePath("config"));
        p.setProcessEnvironment(env);
        p.start(REELVANE_CLI, args);
        EXPECT_TRUE(p.waitForFinished(180000));
        Outcome r;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return r;
    }

    // Static inline members exist before any fixture instance, so SetUpTestSuite can fill them.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString clip_, damaged_;
};

/// Runs reelvane-cli with its standard error on a terminal (a pseudo-terminal of the test) and
/// standard output on a pipe; answers what the terminal showed.
QByteArray StderrOnTerminal(const QStringList& args, const QString& config, int* code) {
    // If no pseudo-terminal can be opened the result is empty and *code is left as the caller set
    // it.
    int masterFd = -1, slaveFd = -1;
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, nullptr) != 0)
        return {};
    const UniqueFd master(masterFd);
    UniqueFd slave(slaveFd);
    // Standard output goes to /dev/null so that only standard error reaches the terminal;
    // O_CLOEXEC closes this descriptor at exec, leaving only its dup2 copy.
    UniqueFd devnull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devnull.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, slave.get(), STDERR_FILENO);
    // The child gets only the slave end; the master stays with the test, which reads from it.
    posix_spawn_file_actions_addclose(&actions, master.get());
    // The QByteArrays own the argument bytes, and argv points into them, so storage must outlive
    // the spawn. argv[0] is used as a path, not searched for in PATH.
    std::vector<QByteArray> storage{QByteArray(REELVANE_CLI)};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's XDG_CONFIG_HOME goes first and every inherited one is skipped (16 is the length
    // of "XDG_CONFIG_HOME="), so the child sees exactly one value.
    const QByteArray home = "XDG_CONFIG_HOME=" + config.toLocal8Bit();
    std::vector<char*> envp{const_cast<char*>(home.constData())};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            envp.push_back(*e);
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    slave.reset(); // only the child keeps the terminal's other end: EIO ends the reading
    devnull.reset();
    QByteArray shown;
    if (spawned == 0) {
        char buffer[4096];
        for (;;) {
            pollfd fd{master.get(), POLLIN, 0};
            // Each wait lasts at most 120 seconds; a time-out or poll error ends the reading, and
            // waitpid then still blocks until the child exits.
            if (::poll(&fd, 1, 120000) <= 0)
                break;
            const ssize_t got = ::read(master.get(), buffer, sizeof buffer);
            if (got <= 0) // EIO once the program has closed the terminal
                break;
            shown.append(buffer, got);
        }
        // *code is written only when the spawn succeeded; a child ended by a signal gives -1.
        int status = 0;
        ::waitpid(pid, &status, 0);
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return shown;
}

} // namespace

// Four inputs: the clip twice, a missing file and the damaged copy. Both clip runs succeed and
// both failures get an error line, so the exit status is 1 and there are four "Load: " lines.
TEST_F(Cli, ConvertsWhatItCanAndSaysWhatFailed) {
    const QString out = dir_->filePath("out");
    QString log;
    const int code = Run({"convert", "--format", "mp4", "--preset", "0", "--output", out, clip_,
                          dir_->filePath("missing.avi"), damaged_, clip_},
                         &log);
    EXPECT_EQ(code, 1) << log.toStdString();
    EXPECT_EQ(log.count("Convert to: clip.mp4 [Success]"), 2) << log.toStdString();
    EXPECT_EQ(log.count("Load: "), 4);
    // One error line per failed file, in the window's format.
    EXPECT_EQ(log.count("[Error message]: "), 2) << log.toStdString();
    EXPECT_TRUE(log.contains(
        "\n[Error message]: Input file not found: " + dir_->filePath("missing.avi") + "\n"))
        << log.toStdString();
    // Counting whole lines keeps "Task begin" and "Task End" from matching inside longer lines.
    const QStringList lines = log.split('\n');
    EXPECT_EQ(lines.count("Task begin"), 1) << log.toStdString();
    EXPECT_EQ(lines.count("Task End"), 1) << log.toStdString();
    const auto info = testsupport::ProbeMedia(QDir(out).filePath("clip.mp4"));
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    // Row 0 of the MP4 presets: H.264 at 640x480, 30 fps.
    EXPECT_EQ(info.videoCodec, "h264");
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 480);
    EXPECT_NEAR(info.frameRate, 30.0, 0.01);
    EXPECT_EQ(info.audioCodec, "aac");
    EXPECT_NEAR(info.durationSec, 2.0, 0.1);
    // The damaged input must leave no output of its own name in the folder.
    EXPECT_FALSE(QFile::exists(QDir(out).filePath("damaged.mp4"))) << "a failed run leaves no file";
}

// Two engines in one process: every file is converted once, by one of them, into a good
// output; a file's log lines come together (its "Load:" line right before its outcome); a
// failure among them is reported as with one engine.
TEST_F(Cli, TwoJobsConvertEachFileOnceWithItsLinesTogether) {
    const QString in = dir_->filePath("jobs-in");
    const QString out = dir_->filePath("jobs-out");
    QDir().mkpath(in);
    QStringList files;
    // Five copies of the clip under different names, each giving its own output name.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        files << QDir(in).filePath(QString::fromLatin1(name) + ".avi");
        ASSERT_TRUE(QFile::copy(clip_, files.last()));
    }
    // The damaged copy becomes the third of six inputs, so a failure sits among successes handled
    // by two jobs.
    files.insert(2, damaged_);
    const Outcome r = RunSplit(
        QStringList{"convert", "-f", "flv", "-p", "3", "--jobs", "2", "--json", "-o", out} + files);
    const std::string what = r.out.toStdString() + r.err.toStdString();
    EXPECT_EQ(r.code, 1) << what;
    const QStringList log = r.err.split('\n', Qt::SkipEmptyParts);
    // With six files: "Task begin", a Load line and an outcome line per file (12), and "Task End",
    // 14 lines in all. The log is standard error because --json keeps standard output for JSON.
    ASSERT_EQ(log.size(), 2 + 2 * files.size()) << what;
    EXPECT_EQ(log.first(), "Task begin");
    EXPECT_EQ(log.last(), "Task End");
    // Steps over the pairs (1,2), (3,4) … (11,12); the loop stops at i = 13 since 14 < 14 fails.
    for (int i = 1; i + 1 < log.size(); i += 2) {
        // Takes the word after "Load: " up to the next space, so it finds the name only for paths
        // without spaces.
        const QString name = log[i].section("Load: ", 1).section(' ', 0, 0);
        ASSERT_FALSE(name.isEmpty()) << what;
        if (name == damaged_)
            EXPECT_TRUE(log[i + 1].startsWith("[Error message]: ")) << what;
        else
            EXPECT_TRUE(log[i + 1].endsWith("Convert to: " + QFileInfo(name).completeBaseName() +
                                            ".flv [Success]"))
                << what;
    }
    const QStringList json = r.out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(json.size(), files.size()) << what;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each input, the damaged one too, has exactly one "Load: … [Success]" line and exactly
        // one JSON object.
        EXPECT_EQ(r.err.count("Load: " + file + " [Success]"), 1);
        EXPECT_EQ(json.filter("\"input\":\"" + file + "\"").size(), 1) << what;
        if (file == damaged_)
            continue;
        const auto info = testsupport::ProbeMedia(
            QDir(out).filePath(QFileInfo(file).completeBaseName() + ".flv"));
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.videoCodec, "flv1");
        EXPECT_EQ(info.width, 160);
        EXPECT_EQ(info.audioCodec, "mp3");
        EXPECT_NEAR(info.durationSec, 2.0, 0.15);
    }
    // Five outputs for six inputs; Hidden is included so a leftover hidden private or partial file
    // would raise the count.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), files.size() - 1)
        << "no partial file";
}

TEST_F(Cli, Mp3PageWritesAnMp3WithoutVideo) {
    const QString out = dir_->filePath("mp3");
    QString log;
    ASSERT_EQ(Run({"convert", "--format", "mp3", "--preset", "1", "--output", out, clip_}, &log), 0)
        << log.toStdString();
    const auto info = testsupport::ProbeMedia(QDir(out).filePath("clip.mp3"));
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.audioCodec, "mp3");
    EXPECT_FALSE(info.hasVideo);
    EXPECT_EQ(info.sampleRate, 48000); // row 1: 48000 Hz stereo
    EXPECT_EQ(info.channels, 2);
}

// Usage errors exit with 2; help and the preset list exit with 0; an output folder that cannot be
// created under /proc is a run failure, exit status 1.
TEST_F(Cli, UsageAndFolderErrors) {
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"convert"}, 2},
        {{"convert", "--format", "avi", "x.avi"}, 2},
        {{"convert", "--format", "flv", "--preset", "9", "x.avi"}, 2},
        {{"encode", "x.avi"}, 2},
        {{"--help"}, 0},
        {{"presets", "--format", "mov"}, 0},
        {{"convert", "--format", "flv", "--output", "/proc/reelvane-cannot-write", clip_}, 1},
    };
    for (const Case& c : cases) {
        QString log;
        EXPECT_EQ(Run(c.args, &log), c.code) << c.args.join(' ').toStdString() << "\n"
                                             << log.toStdString();
    }
    // Each Run below replaces log, so each check sees only its own run.
    QString log;
    Run({"convert", "--format", "flv", "--output", "/proc/reelvane-cannot-write", clip_}, &log);
    EXPECT_TRUE(log.contains("Unable to create output file")) << log.toStdString();
    Run({"presets", "--format", "mov"}, &log);
    // The preset list prints two spaces, the row number, two spaces and the preset's name.
    EXPECT_TRUE(log.contains("  0  Quick Time - HD Quality 480p(640*480; MP2, 128kbps)"))
        << log.toStdString();
}

// The short options, "--" before a file whose name looks like an option, and --json: standard
// output carries one JSON object per file and nothing else, the log goes to standard error.
TEST_F(Cli, JsonLinesForScriptsWithShortOptionsAndDoubleDash) {
    // A leftover copy from an earlier run is removed first, since QFile::copy does not overwrite.
    const QString dashed = dir_->filePath("-dashed.avi");
    QFile::remove(dashed);
    ASSERT_TRUE(QFile::copy(clip_, dashed));
    const QString out = dir_->filePath("json");
    const QString missing = dir_->filePath("missing.avi");
    // The child inherits the current folder, so the relative "-dashed.avi" names the copy; this
    // stays the current folder for the rest of the test process.
    QDir::setCurrent(dir_->path());
    const Outcome r = RunSplit({"convert", "-f", "flv", "-p", "3", "-o", out, "--json", "--",
                                "-dashed.avi", missing, damaged_});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One JSON line per input, in the order given.
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    struct Want {
        QString input, result;
        bool hasError;
    } const wants[] = {
        {dashed, "converted", false}, {missing, "failed", true}, {damaged_, "failed", true}};
    for (int i = 0; i < 3; ++i) {
        QJsonParseError parseError;
        const QJsonObject o = QJsonDocument::fromJson(lines[i].toUtf8(), &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << lines[i].toStdString();
        // keys() is sorted, so this proves the object holds exactly these five keys.
        EXPECT_EQ(o.keys(), QStringList({"error", "input", "output", "result", "seconds"}));
        EXPECT_EQ(o["input"].toString(), wants[i].input);
        EXPECT_EQ(o["output"].toString(),
                  QDir(out).filePath(QFileInfo(wants[i].input).completeBaseName() + ".flv"));
        EXPECT_EQ(o["result"].toString(), wants[i].result) << lines[i].toStdString();
        // A failed input carries its error as a string; a converted one carries null.
        EXPECT_EQ(o["error"].isString(), wants[i].hasError) << lines[i].toStdString();
        EXPECT_EQ(o["error"].isNull(), !wants[i].hasError);
        EXPECT_TRUE(o["seconds"].isDouble());
    }
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8())["error"].toString(),
              "Input file not found: " + missing);
    EXPECT_GT(QJsonDocument::fromJson(lines[0].toUtf8())["seconds"].toDouble(), 0.0);
    EXPECT_TRUE(r.err.contains("Convert to: -dashed.flv [Success]")) << r.err.toStdString();
    // Standard error is a pipe here, so not even one '%' may appear.
    EXPECT_FALSE(r.err.contains('%')) << "no progress figure on a pipe";
    const auto info = testsupport::ProbeMedia(QDir(out).filePath("-dashed.flv"));
    ASSERT_TRUE(info.ok) << info.error.toStdString();
    EXPECT_EQ(info.videoCodec, "flv1");
    QFile::remove(dashed);
}

// Every usage error: exit status 2, one line on standard error that names the problem, nothing
// on standard output, nothing converted.
TEST_F(Cli, UsageErrorsAreOneLineNamingTheProblem) {
    // No case may create this folder; it is checked after all cases ran.
    const QString out = dir_->filePath("never");
    const struct Case {
        QStringList args;
        const char* named;
    } cases[] = {
        {{"convert", "--bogus", clip_}, "'bogus'"},
        {{"convert", "-x", clip_}, "'x'"},
        {{"convert", clip_, "-o"}, "'-o'"},
        {{"convert", "--format"}, "'--format'"},
        {{"convert", "-f", "avi", "-o", out, clip_}, "--format"},
        {{"convert", "-p", "two", "-o", out, clip_}, "--preset"},
        {{"convert", "-f", "mp3", "-p", "99", "-o", out, clip_}, "row 99"},
        {{"convert", "-o", "", clip_}, "--output"},
        {{"convert", "-o", out}, "at least one file"},
        {{"convert", "-j", "0", "-o", out, clip_}, "--jobs takes a number from 1 to 64"},
        {{"convert", "--jobs", "two", "-o", out, clip_}, "--jobs"},
        {{"convert", "--catch-up", "-o", out, clip_}, "--catch-up is an option of watch"},
        {{"convert", "--shared", "-o", out, clip_}, "--shared is an option of watch"},
        {{"presets", "--jobs", "2"}, "--jobs"},
        {{"presets", "--json"}, "--json"},
        {{"presets", "-o", out}, "--output"},
        {{"encode", clip_}, "encode"},
        {{}, "no command"},
    };
    for (const Case& c : cases) {
        const Outcome r = RunSplit(c.args);
        const std::string what = c.args.join(' ').toStdString() + "\n" + r.err.toStdString();
        EXPECT_EQ(r.code, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        // Exactly one newline: the message is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << what;
        EXPECT_TRUE(r.err.startsWith("reelvane-cli: ")) << what;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.named))) << what;
    }
    EXPECT_FALSE(QFileInfo::exists(out));

    // --version and -h print to standard output and exit with 0, unlike the errors above.
    const Outcome version = RunSplit({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith("reelvane-cli ")) << version.out.toStdString();
    EXPECT_TRUE(version.out.back() == '\n' && version.out.count('\n') == 1);
    const Outcome help = RunSplit({"convert", "-h"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("Usage:")) << help.out.toStdString();
}

// The same run prints a progress figure reaching "100%" on a terminal and none on a pipe.
TEST_F(Cli, ProgressFigureOnlyWhenStandardErrorIsATerminal) {
    int code = -1;
    const QByteArray shown =
        StderrOnTerminal({"convert", "-f", "mp3", "-p", "1", "-o", dir_->filePath("tty"), clip_},
                         dir_->filePath("config"), &code);
    EXPECT_EQ(code, 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains("100%")) << shown.toStdString();
    const Outcome piped =
        RunSplit({"convert", "-f", "mp3", "-p", "1", "-o", dir_->filePath("tty"), clip_});
    EXPECT_EQ(piped.code, 0);
    EXPECT_FALSE(piped.err.contains('%')) << piped.err.toStdString();
}

// SIGTERM once the conversion shows progress (its progress line, on a terminal), on a clip long
// enough that it is still converting then: the run stops, nothing is left, exit status 130.
TEST_F(Cli, TerminationStopsCleanly) {
    // A 30-second 320x240 clip takes long enough to convert that the signal arrives mid-way.
    const QString longClip = dir_->filePath("long.avi");
    testsupport::TestAviOptions options;
    options.seconds = 30;
    options.width = 320;
    options.height = 240;
    ASSERT_TRUE(testsupport::MakeTestAvi(longClip, options));
    const QString out = dir_->filePath("stopped");
    clitest::ProgressTerminal terminal;
    // Without a pseudo-terminal the program shows no progress, so there is nothing to wait for.
    if (!terminal.IsOpen())
        GTEST_SKIP() << "no pseudo-terminal available to show the progress line on";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", dir_->filePath("config"));
    p.setProcessEnvironment(env);
    // Only standard error moves to the terminal; standard output stays QProcess's pipe, read for
    // JSON below.
    terminal.Attach(p);
    // With --json the log lines share standard error, the terminal, with the progress line.
    p.start(REELVANE_CLI, {"convert", "--format", "mpeg", "--preset", "3", "--output", out,
                           "--json", longClip, clip_});
    ASSERT_TRUE(p.waitForStarted());
    QDeadlineTimer deadline(60000);
    int percent = -1;
    // Polls every 20 ms until a figure of at least 1% appears, the child exits, or 60 seconds
    // pass.
    while ((percent = terminal.LatestPercent()) < 1 && p.state() == QProcess::Running &&
           !deadline.hasExpired())
        p.waitForFinished(20);
    ASSERT_GE(percent, 1) << terminal.Read().toStdString();
    // A run already at 100% could no longer be stopped mid-way, so the check would prove nothing.
    ASSERT_LT(percent, 100) << "finished before it could be stopped";
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    const QByteArray seen = terminal.Read();
    // The stopped file gets a "Stopped" line and no "Convert to:" line.
    EXPECT_TRUE(seen.contains(("]Stopped: " + longClip + " [Not converted]").toLocal8Bit()))
        << seen.toStdString();
    EXPECT_FALSE(seen.contains("Convert to:")) << seen.toStdString();
    // Hidden files count too, so a private or partial output left behind would fail the test.
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    // The stopped file, then the one the run never reached.
    const QList<QByteArray> json = p.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(json.size(), 2);
    const QJsonObject stopped = QJsonDocument::fromJson(json[0]).object();
    EXPECT_EQ(stopped["input"].toString(), longClip);
    EXPECT_EQ(stopped["result"].toString(), "stopped");
    // The clip had converted for a while before SIGTERM, so its reported time exceeds 0.2 seconds.
    EXPECT_GT(stopped["seconds"].toDouble(), 0.2);
    const QJsonObject skipped = QJsonDocument::fromJson(json[1]).object();
    EXPECT_EQ(skipped["input"].toString(), clip_);
    EXPECT_EQ(skipped["result"].toString(), "skipped");
    // The second input was never started: it is "skipped" and has no output path.
    EXPECT_TRUE(skipped["output"].isNull());
}
