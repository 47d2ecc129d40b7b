/*
 * Checks the file probe helpers against real files in temporary folders: FileSizeOf, IsFileFree
 * and the per-path writer lookup of OpenWriterTable. Each test holds a file open from this process
 * or from a HelperProcess, and compares IsFileFree with the /proc writer lookup so both views
 * agree. The helper's "hold" command opens the file and prints "open" once it has. Its "free"
 * command exits 0 while the file is free and 1 while it has a writer.
 */
#include "HotDirTestSupport.h"

#include "hotdir/FileProbe.h"
#include "util/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileProbe, SizeOfFileAndOfMissingPath) {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.avi"), 1234);
    EXPECT_EQ(FileSizeOf(dir.filePath("a.avi")), 1234);
    // A missing path reports size 0 rather than failing.
    EXPECT_EQ(FileSizeOf(dir.filePath("missing.avi")), 0);
}

TEST(FileProbe, FreeExactlyWhileNobodyHasItOpenForWriting) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.avi");
    WriteFile(path, 100);
    struct Case {
        const char* label;
        int openFlags; // -1: not opened
        bool free;
    };
    // Only write access makes a file busy: a read-only descriptor must leave it free in both
    // checks.
    const Case cases[] = {
        {"nobody has it open", -1, true},
        {"open for reading", O_RDONLY, true},
        {"open for writing", O_WRONLY, false},
        {"open for reading and writing", O_RDWR, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // For -1 the UniqueFd holds no descriptor, so the first case opens nothing.
        UniqueFd fd(c.openFlags < 0 ? -1 : ::open(QFile::encodeName(path), c.openFlags));
        EXPECT_EQ(IsFileFree(path), c.free);
        EXPECT_EQ(!OpenWriterTable().HasWriter(path), c.free) << "/proc descriptor table";
        // Closing before the next case means every case starts from a free file.
        fd.reset();
        EXPECT_TRUE(IsFileFree(path)) << "after closing";
    }
}

TEST(FileProbe, MissingFolderAndFifoAreNeverFree) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.avi");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    EXPECT_FALSE(IsFileFree(dir.filePath("missing.avi")));
    // A folder counts as not free, just like a missing path.
    EXPECT_FALSE(IsFileFree(dir.path()));
    EXPECT_FALSE(IsFileFree(fifo)) << "and it must not block either";
}

TEST(FileProbe, WriterInAnotherProcessIsSeen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("clip.avi");
    WriteFile(path, 100);
    HelperProcess writer;
    writer.Start({"hold", path, "1000"});
    // Probing before "open" arrives would race with the helper's own open call.
    ASSERT_TRUE(writer.WaitForLine("open", 5000));
    EXPECT_FALSE(IsFileFree(path));
    EXPECT_TRUE(OpenWriterTable().HasWriter(path));
    ASSERT_EQ(writer.Wait(5000), 0);
    // Once the helper has exited, its descriptor is gone and the file is free again.
    EXPECT_TRUE(IsFileFree(path));
    EXPECT_FALSE(OpenWriterTable().HasWriter(path));
}

// A user other than the file's owner may not take a lease, so the check falls back to the
// descriptors under /proc. Both processes run as "nobody"; the file belongs to root.
TEST(FileProbe, FileOfAnotherUserFallsBackToProcDescriptors) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the probes as another user";
    QString why;
    if (FolderOthersCanReach(&why).isEmpty())
        GTEST_SKIP() << why.toStdString();
    SharedTemporaryDir dir; // the probes, run as nobody, reach it wherever the checkout lies
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("clip.avi");
    WriteFile(path, 100);
    // Mode 0666 lets the helpers, running as nobody, open the root-owned file for writing.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    const HelperProcess::Options asNobody{NobodyUid(), 0};

    HelperProcess idle;
    idle.Start({"free", path}, asNobody);
    EXPECT_EQ(idle.Wait(5000), 0) << "free while nobody writes";

    HelperProcess writer;
    writer.Start({"hold", path, "3000"}, asNobody);
    ASSERT_TRUE(writer.WaitForLine("open", 5000));
    HelperProcess busy;
    busy.Start({"free", path}, asNobody);
    // The writer must still hold the file while busy probes it, or busy would exit 0.
    EXPECT_EQ(busy.Wait(5000), 1) << "a writer of the same user is visible in /proc";
}
