// Runs a small batch in the main window and saves a picture of the window with a selected row:
//     window_screenshot OUTPUT.png [FOLDER] [--during]
// The clips are made in FOLDER (say /home/user/Videos; removed again when the program made it),
// else in a temporary folder. With --during the picture is taken while a longer clip converts,
// its video showing in the preview panel, and the batch is then stopped. Used for the README
// pictures (run under xvfb-run for real fonts). Not a test.

#include "WindowTestSupport.h"
#include "tests/support/TestMedia.h"
#include "util/myutility.h"

#ifdef REELVANE_WITH_ENGINE
#include "app/batch/VideoEditEngine.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Only OUTPUT.png is required; FOLDER and --during are optional.
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_screenshot OUTPUT.png [FOLDER]\n");
        return 2;
    }
    // The config folder becomes XDG_CONFIG_HOME below, so the settings read and written during the
    // run never touch the user's own; the temporary folder is used only when no FOLDER is given.
    QTemporaryDir config;
    QTemporaryDir temporary;
    // --during counts only as the third argument, so it needs FOLDER before it.
    const bool during = argc > 3 && QByteArray(argv[3]) == "--during";
    const QString folder =
        argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : temporary.path();
    // Checked before mkpath, so a folder that already existed is never removed at the end.
    const bool madeFolder = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "could not make %s\n", qPrintable(folder));
        return 1;
    }
    // The destructor runs on every return from here on, the error returns included; an empty path
    // means the folder is kept.
    struct RemoveMade {
        QString folder;
        ~RemoveMade() {
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        }
    } removeMade{madeFolder ? folder : QString()};
    // Set before the settings holder and the window are built, because the store path is read anew
    // from XDG_CONFIG_HOME on every call.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    SettingsHolder settings;
    AnsweringShell shell;
    InstallShellServices(&shell);
    // Without REELVANE_WITH_ENGINE the window receives a null engine.
    std::unique_ptr<EngineAdapter> engine;
#ifdef REELVANE_WITH_ENGINE
    engine = std::make_unique<VideoEditEngine>();
#endif
    TfrmReelvane window(std::move(engine));
    window.show();
    // Both actions are found by object name and triggered before any file is listed.
    window.findChild<QAction*>(QStringLiteral("actNext"))->trigger();
    window.findChild<QAction*>(QStringLiteral("mniFLV"))->trigger();

    // The program's own example clip, as the "Example" link adds it, copied beside the others.
    QStringList files = {QDir(folder).filePath(QStringLiteral("Example.avi"))};
    // Removed first because QFile::copy does not overwrite an existing file, so a rerun in the
    // same folder would fail.
    QFile::remove(files[0]);
    if (!QFile::copy(QStringLiteral(REELVANE_APP_DIR "/Example.avi"), files[0])) {
        std::fprintf(stderr, "could not copy Example.avi\n");
        return 1;
    }
    for (const char* name : {"holiday.avi", "interview.avi"}) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        // One-second 160x120 clips at 25 fps.
        if (!testsupport::MakeTestAvi(path, 1.0, 160, 120, 25, true)) {
            std::fprintf(stderr, "could not generate %s\n", name);
            return 1;
        }
        files << path;
    }
    if (during) {
        // A 20 s wide clip with moving bars and sound, first in the list: long enough to be
        // caught while it converts, and letterboxed in the panel.
        const QString path = QDir(folder).filePath(QStringLiteral("street-parade.avi"));
        // 500 video buffers at 25 fps give 20 s, and 1000 audio buffers of 960 samples at 48000 Hz
        // give 20 s too; "m." feeds the audio branch into the muxer named m. QProcess::execute
        // returns the exit code, or a negative value when the program cannot start or crashes, so
        // any of these fails here.
        const int rc =
            QProcess::execute("gst-launch-1.0", {"-q",
                                                 "videotestsrc",
                                                 "num-buffers=500",
                                                 "pattern=smpte",
                                                 "horizontal-speed=3",
                                                 "!",
                                                 "video/x-raw,width=640,height=360,framerate=25/1",
                                                 "!",
                                                 "jpegenc",
                                                 "!",
                                                 "queue",
                                                 "!",
                                                 "avimux",
                                                 "name=m",
                                                 "!",
                                                 "filesink",
                                                 "location=" + path,
                                                 "audiotestsrc",
                                                 "num-buffers=1000",
                                                 "samplesperbuffer=960",
                                                 "!",
                                                 "audio/x-raw,format=S16LE,rate=48000,channels=2",
                                                 "!",
                                                 "queue",
                                                 "!",
                                                 "m."});
        if (rc != 0) {
            std::fprintf(stderr, "could not generate street-parade.avi\n");
            return 1;
        }
        // Prepended so the long clip is the first in the list.
        files.prepend(path);
    }
    window.AddFilesToList(files);
    window.RemoveDuplicateNames();
    window.UpdateListActions();
    const QString out = QDir(folder).filePath(QStringLiteral("converted"));
    QDir().mkpath(out);
    // The output folder is handed to the answering shell before Convert is triggered.
    shell.folders.push_back(out);
    window.findChild<QAction*>(QStringLiteral("actConvert"))->trigger();
    // The log is watched for "Task End" to tell when the batch has finished.
    auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("mmolog"));
    if (during) {
        auto* progress = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
        auto* panel = window.findChild<QWidget*>(QStringLiteral("VideoEdit"));
        // Waits up to 120 s until the progress bar is shown and at 30 or more, so the picture
        // catches the clip mid-conversion.
        if (!WaitUntil([progress] { return progress->isVisible() && progress->value() >= 30; },
                       120000)) {
            std::fprintf(stderr, "the conversion did not get under way\n");
            return 1;
        }
        // Repainted right before the grab so the panel shows the current frame.
        panel->repaint();
        // The save result is checked only after the batch is stopped and has ended, so a failed
        // save still leaves no conversion running.
        const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
        window.findChild<QAction*>(QStringLiteral("actStopConvert"))->trigger();
        // The outcome of this wait is not checked; the program goes on either way.
        WaitUntil([log] { return log->toPlainText().contains(QStringLiteral("Task End")); },
                  120000);
        if (!saved) {
            std::fprintf(stderr, "could not save %s\n", argv[1]);
            return 1;
        }
        std::printf("%s\n", qPrintable(log->toPlainText()));
        // The shell is uninstalled before it goes out of scope at return.
        InstallShellServices(nullptr);
        return 0;
    }
    if (!WaitUntil([log] { return log->toPlainText().contains(QStringLiteral("Task End")); },
                   120000)) {
        std::fprintf(stderr, "the batch did not end\n");
        return 1;
    }
    auto* list = window.findChild<QTreeWidget*>(QStringLiteral("lvFiles"));
    // Selects the second row; the focus makes the selection show in its focused colour.
    list->setCurrentItem(list->topLevelItem(1));
    list->setFocus();
    // A condition that never holds makes this a plain 300 ms wait before the grab.
    WaitUntil([] { return false; }, 300);
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "could not save %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", qPrintable(log->toPlainText()));
    InstallShellServices(nullptr);
    return 0;
}
