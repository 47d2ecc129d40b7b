/*
 * Checks that a DirectoryMonitor still hands over files whose inotify events were lost, and that
 * periodic rescans offer each change exactly once. The overflow test blocks the monitor's worker
 * by holding HotDirLocks::Waiting, floods the kernel queue, then creates files whose events cannot
 * be queued. A separate, unread inotify instance serves as a witness that the overflow really
 * happened. The second test changes RescanIntervalMs between Stop and Start, since the interval is
 * read when the monitor starts.
 */
#include "HotDirTestSupport.h"

#include "hotdir/TWaitThread.h"
#include "util/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

int MaxQueuedEvents() {
    QFile file("/proc/sys/fs/inotify/max_queued_events");
    // Falls back to a fixed count when the proc file cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 16384;
}

/// Whether a second, unread inotify instance on the folder saw its queue overflow.
bool Overflowed(int fd) {
    // The buffer is aligned for inotify_event and holds many records per read; the descriptor is
    // non-blocking, so read returns -1 once the queue is empty, which ends the loop.
    alignas(inotify_event) char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < got;) {
            const auto* record = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (record->mask & IN_Q_OVERFLOW)
                return true;
            // Each record is the fixed header followed by len bytes of name, so the next record
            // starts after both.
            offset += sizeof(inotify_event) + record->len;
        }
    }
    return false;
}

} // namespace

// The worker is parked on the waiting lock while far more changes happen than the kernel's
// queue holds; the changes made after the queue filled up are lost, and only the rescan that
// follows the overflow record can find those files.
TEST(MonitorRescan, FilesChangedWhileTheQueueOverflowedAreStillHandedOver) {
    QTemporaryDir dir;
    const QDir root(dir.path());
    DirectoryMonitor monitor;
    monitor.Directory = dir.path();
    monitor.WatchSubtree = true;
    monitor.ExtensionFilter = ".avi";
    HandOverLog log;
    log.Attach(monitor);
    ASSERT_TRUE(monitor.Start());

    const QString early = root.filePath("early.avi");
    WriteFile(early, 100);
    ASSERT_TRUE(SpinUntil([&] { return log.Size() == 1; }, 5000));

    // The witness watches only IN_MODIFY and is not read during the flood, so its queue fills
    // under the same per-queue limit as the monitor's.
    UniqueFd witness(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ::inotify_add_watch(witness.get(), QFile::encodeName(dir.path()).constData(), IN_MODIFY);
    QStringList lost;
    {
        std::lock_guard parkWorker(HotDirLocks::Waiting());
        // first.avi is created before the flood, so its events are queued and it is handed over
        // without the rescan.
        WriteFile(root.filePath("first.avi"), 100);
        UniqueFd a(::open(QFile::encodeName(root.filePath("a.txt")), O_WRONLY | O_CREAT, 0644));
        // With a limit of 16384, the loop below runs 9192 rounds and makes 18384 modify records,
        // 2000 more than the queue holds.
        UniqueFd b(::open(QFile::encodeName(root.filePath("b.txt")), O_WRONLY | O_CREAT, 0644));
        // Alternating names keep the kernel from merging the records.
        for (int i = 0; i < MaxQueuedEvents() / 2 + 1000; ++i) {
            (void)!::write(a.get(), "x", 1);
            (void)!::write(b.get(), "x", 1);
        }
        // Closing the two files here makes sure the lost files are written only after the flood
        // has filled the queue.
        a.reset();
        b.reset();
        for (int i = 0; i < 5; ++i) {
            lost << root.filePath(QString("lost%1.avi").arg(i));
            WriteFile(lost.last(), 100);
        }
        // A subfolder created during the overflow also gets no watch from events, so its file is
        // found only by a rescan of the subtree.
        root.mkpath("lostdir");
        lost << root.filePath("lostdir/in.avi");
        WriteFile(lost.last(), 100);
    }
    EXPECT_TRUE(Overflowed(witness.get())) << "the scenario must overflow the queue";
    witness.reset();

    // Eight hand-overs are expected: early, first, the five lost files and the one in lostdir.
    ASSERT_TRUE(SpinUntil([&] { return log.Size() >= 8; }, 10000)) << log.Size();
    // The extra second gives any duplicate hand-over time to appear before counting.
    SpinFor(1000);
    EXPECT_EQ(log.CountOf(early), 1) << "handed over before and unchanged since";
    EXPECT_EQ(log.CountOf(root.filePath("first.avi")), 1);
    for (const QString& path : lost)
        EXPECT_EQ(log.CountOf(path), 1) << path.toStdString();
    EXPECT_EQ(log.Size(), 8);
}

TEST(MonitorRescan, PeriodicRescanOffersEachChangeOnce) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("existing.avi"), 100);
    DirectoryMonitor monitor;
    monitor.Directory = dir.path();
    monitor.ExtensionFilter = ".avi";
    HandOverLog log;
    log.Attach(monitor);
    ASSERT_TRUE(monitor.Start());
    // With RescanIntervalMs left at its default on a local disk, no rescan timer runs.
    EXPECT_EQ(monitor.ActiveRescanIntervalMs(), 0) << "a local disk needs no rescans";
    monitor.Stop();

    monitor.RescanIntervalMs = 250;
    ASSERT_TRUE(monitor.Start());
    EXPECT_EQ(monitor.ActiveRescanIntervalMs(), 250);
    const QString path = dir.filePath("a.avi");
    WriteFile(path, 100);
    ASSERT_TRUE(SpinUntil([&] { return log.Size() == 1; }, 5000));
    // The pause spans several 250 ms rescans; since the file is unchanged, none of them may offer
    // it again.
    SpinFor(1500);
    EXPECT_EQ(log.Paths(), QStringList{path});

    // Appending changes the file, so the next rescan must offer it exactly once more.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
    file.close();
    ASSERT_TRUE(SpinUntil([&] { return log.Size() == 2; }, 5000));
    SpinFor(1500);
    EXPECT_EQ(log.Paths(), (QStringList{path, path}));
}
