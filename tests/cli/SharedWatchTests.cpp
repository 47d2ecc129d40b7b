// Several `reelvane-cli watch --shared` processes on one folder tree, as several machines on one
// network folder would run them: each file converted by exactly one of them, watchers killed in
// the middle of a conversion and started again, and nothing left behind but the outputs.

#include "WatchSupport.h"
#include "tests/support/TestMedia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <memory>

namespace {

QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        files << it.fileName();
    }
    files.sort();
    return files;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

// Three watchers share one folder of 60 clips; two are killed (SIGKILL, no chance to clean up)
// while converting and started again with --catch-up. Every clip ends up converted exactly once
// (one "Save to:" line in all logs together), the killed watchers' claims are taken over at once
// (same host, process gone), and no claim, private or partial file is left.
TEST(SharedWatch, ThreeWatchersTwoKilledAndRestartedConvertSixtyFilesOnceEach) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto P = [&](const QString& relative) { return dir.filePath(relative); };
    for (const char* folder : {"in/sub", "stage", "config"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
    testsupport::TestAviOptions tiny;
    tiny.seconds = 0.6;
    tiny.width = 96;
    tiny.height = 72;
    ASSERT_TRUE(testsupport::MakeTestAvi(P("stage/clip.avi"), tiny));
    const QStringList args{"watch", "--input",  P("in"),      "--output", P("out"),
                           "--log", P("log"),   "-f",         "flv",      "-p",
                           "3",     "--shared", "--catch-up", "--subdirs"};
    const auto start = [&](std::unique_ptr<WatchProcess>& watcher) {
        watcher = std::make_unique<WatchProcess>();
        watcher->Start(args, P("config"));
        ASSERT_TRUE(watcher->WaitFor(
            [&](const auto&) { return watcher->Stderr().contains("watching"); }, 10000))
            << watcher->Text().toStdString();
    };
    // The first five clips lie in a sub-folder, mirrored in the output tree.
    const auto name = [](int i) {
        const QString file = QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
        return i < 5 ? "sub/" + file : file;
    };
    std::array<std::unique_ptr<WatchProcess>, 3> watchers;
    for (auto& watcher : watchers)
        start(watcher);

    const int files = 60;
    for (int i = 0; i < files; ++i) {
        const QString staged = P(QStringLiteral("stage/%1.avi").arg(i));
        ASSERT_TRUE(QFile::copy(P("stage/clip.avi"), staged));
        ASSERT_TRUE(QFile::rename(staged, P("in/" + name(i) + ".avi")));
    }

    // Kill two watchers while each converts a file (its last line is a "Load:"), and start
    // them again.
    QStringList killedWhileConverting; // the outputs they were writing
    QString earlierOutput;             // what the killed processes printed
    for (int victim = 0; victim < 2; ++victim) {
        auto& watcher = watchers[victim];
        QString loaded;
        ASSERT_TRUE(watcher->WaitFor(
            [&](const std::vector<WatchProcess::Line>& lines) {
                int saved = 0;
                for (const auto& line : lines)
                    saved += line.text.startsWith("Save to: ") ? 1 : 0;
                if (saved < 3 || lines.empty() || !lines.back().text.startsWith("Load: "))
                    return false;
                loaded = lines.back().text;
                return true;
            },
            30000))
            << watcher->Text().toStdString();
        EXPECT_EQ(watcher->Signal(SIGKILL), -1);
        const QString input =
            QRegularExpression("^Load: (.*) \\[Success\\]$").match(loaded).captured(1);
        QString output = input;
        output.replace(P("in/"), P("out/")).chop(4);
        killedWhileConverting << output + ".flv";
        earlierOutput += watcher->Text();
        start(watcher);
    }

    const auto outputs = [&] {
        int n = 0;
        for (const QString& file : FilesBelow(P("out")))
            n += file.endsWith(".flv") && !file.startsWith('.') ? 1 : 0;
        return n;
    };
    QElapsedTimer waited;
    waited.start();
    while ((outputs() < files || FilesBelow(P("out")).size() != files) && waited.elapsed() < 150000)
        QThread::msleep(200);
    QThread::msleep(1500); // nothing is converted a second time
    QString all = earlierOutput;
    for (auto& watcher : watchers) {
        EXPECT_EQ(watcher->Signal(SIGINT), 130) << watcher->Text().toStdString();
        all += watcher->Text();
    }
    ASSERT_EQ(outputs(), files) << all.toStdString();

    QStringList expected;
    for (int i = 0; i < files; ++i)
        expected << QFileInfo(name(i)).fileName() + ".flv";
    EXPECT_EQ(FilesBelow(P("out")), expected) << "no claim, private or partial file is left";

    QString log;
    for (const QString& file : QDir(P("log")).entryList({"*.log"}, QDir::Files))
        log += ReadText(QDir(P("log")).filePath(file));
    for (int i = 0; i < files; ++i) {
        const QString output = P("out/" + name(i) + ".flv");
        EXPECT_EQ(log.count("Save to: " + output + " [Success]\r\n"), 1) << output.toStdString();
        EXPECT_EQ(all.count("Save to: " + output + " [Success]"), 1) << output.toStdString();
    }
    EXPECT_EQ(log.count("Save to: "), files);
    // A run the engine fails (seen here only under heavy load: the media discoverer's time-out)
    // gives its claim up, and another watcher converts the file: still once.
    if (const int failed = int(log.count("[Error message]: ")); failed > 0)
        std::fprintf(stderr, "%d conversion(s) failed and were converted by another watcher\n",
                     failed);
    // The claims the killed watchers held were taken over (and their partial files removed),
    // once for each kill: the second victim may have been converting the file it took over
    // from the first.
    for (const QString& output : killedWhileConverting)
        EXPECT_EQ(all.count("Took over the claim on " + output + " from "),
                  killedWhileConverting.count(output))
            << output.toStdString() << "\n"
            << all.toStdString();

    for (int i = 0; i < files; ++i) {
        SCOPED_TRACE(name(i).toStdString());
        const auto info = testsupport::ProbeMedia(P("out/" + name(i) + ".flv"));
        ASSERT_TRUE(info.ok) << info.error.toStdString();
        EXPECT_EQ(info.videoCodec, "flv1");
        EXPECT_EQ(info.audioCodec, "mp3");
        EXPECT_EQ(info.width, 96);
        EXPECT_NEAR(info.durationSec, 0.6, 0.15);
    }
}

// The stored scale settings (their own key) are what watch uses unless an option says
// otherwise, and reading them writes nothing.
TEST(SharedWatch, StoredScaleSettingsApplyUnlessAnOptionSaysOtherwise) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("in"));
    const QString store = QDir(dir.filePath("config")).filePath("Quenza/Reelvane.registry");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    const QByteArray stored = "; Reelvane per-user settings store. One line per key or value.\n"
                              "[Software\\Quenza\\Reelvane\\Scale]\n"
                              "\"ParallelJobs\"=dword:00000003\n"
                              "\"HotCatchUp\"=dword:00000001\n";
    {
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    const QStringList base{
        "watch", "--input",          dir.filePath("in"), "--output", dir.filePath("out"),
        "--log", dir.filePath("log")};
    const struct Case {
        QStringList more;
        const char* says;
    } cases[] = {
        {{}, ", 3 conversions at once, catching up\n"},
        {{"-j", "1", "--shared"}, ", catching up, sharing the folders (claims)\n"},
    };
    for (const Case& c : cases) {
        WatchProcess watch;
        watch.Start(base + c.more, dir.filePath("config"));
        ASSERT_TRUE(
            watch.WaitFor([&](const auto&) { return watch.Stderr().contains("watching"); }, 10000));
        EXPECT_TRUE(watch.Stderr().endsWith(QString::fromLatin1(c.says)))
            << watch.Stderr().toStdString();
        EXPECT_EQ(watch.Signal(SIGINT), 130);
    }
    QFile f(store);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), stored) << "the store is left as it was";
}
