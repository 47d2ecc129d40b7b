// Claim files of shared hot folders: one claimant per output, dead owners found at once on this
// host and after the time-out elsewhere, take-overs that only one process wins, and the file
// system's refusals reported through the call seam.

#include "app/batch/JobClaim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Verdict = ClaimReferee::Verdict;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

ClaimIdentity Identity(const QString& host, qint64 pid, const QString& token) {
    ClaimIdentity id;
    id.host = host;
    id.pid = pid;
    id.token = token;
    return id;
}

/// A pid that belonged to a process of this host that has ended.
qint64 DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class Claims : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { JobClaimCalls() = SystemClaimCalls(); }
    QString Out(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QStringList Files() const {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    /// A claim file as another process would have left it.
    void PlantClaim(const QString& output, const ClaimIdentity& owner, qint64 beat = 1) {
        ClaimRecord record;
        record.owner = owner;
        record.time = "2026-12-13T09:00:00Z";
        record.beat = beat;
        Write(ClaimPathFor(output), record.Text());
    }

    QTemporaryDir dir;
    ClaimIdentity me = ClaimIdentity::OfThisProcess();
    std::chrono::steady_clock::time_point now{};
    ClaimReferee::Clock clock = [this] { return now; };
};

} // namespace

// One claimant per output: the second claimer finds it held; the file names host, process,
// time and beat; a refresh raises the beat; commit renames the private output into place and
// leaves no claim behind.
TEST_F(Claims, OneClaimantPerOutputAndTheCommitLeavesOnlyTheOutput) {
    const QString output = Out("clip.flv");
    JobClaim mine(output, me);
    JobClaim theirs(output, Identity("other", 4242, "0123456789ab"));
    QString error;
    ASSERT_EQ(mine.TryClaim(&error), JobClaim::Result::Claimed) << error.toStdString();
    EXPECT_EQ(theirs.TryClaim(&error), JobClaim::Result::HeldElsewhere);

    ClaimRecord record = ClaimRecord::Parse(ReadAll(ClaimPathFor(output)));
    ASSERT_TRUE(record.valid) << ReadAll(ClaimPathFor(output)).toStdString();
    EXPECT_EQ(record.owner.host, me.host);
    EXPECT_EQ(record.owner.pid, qint64(::getpid()));
    EXPECT_EQ(record.owner.token, me.token);
    EXPECT_FALSE(record.time.isEmpty());
    EXPECT_EQ(record.beat, 1);
    ASSERT_TRUE(mine.Refresh(&error)) << error.toStdString();
    EXPECT_EQ(ClaimRecord::Parse(ReadAll(ClaimPathFor(output))).beat, 2);

    EXPECT_EQ(mine.PrivateOutput(), Out(".clip.flv.") + me.token + ".flv");
    Write(mine.PrivateOutput(), "converted");
    ASSERT_TRUE(mine.Commit(&error)) << error.toStdString();
    EXPECT_EQ(ReadAll(output), "converted");
    EXPECT_EQ(Files(), QStringList{"clip.flv"});
    EXPECT_EQ(theirs.TryClaim(&error), JobClaim::Result::Claimed) << "free again";
}

// A process of this host that is gone gives up its claim at once; one that lives, or one on
// another host, only when the claim's beat has not moved for the whole time-out of this
// process's clock. An empty or garbled claim (its writer died mid-write) waits for the time-out.
TEST_F(Claims, DeadOwnersAreFoundAtOnceHereAndAfterTheTimeOutElsewhere) {
    ClaimReferee referee(me, 30s, clock);
    const struct Case {
        const char* what;
        ClaimIdentity owner;
        bool garbled;
        Verdict atOnce;
    } cases[] = {
        {"gone, this host", Identity(me.host, DeadPid(), "aaaaaaaaaaaa"), false,
         Verdict::Abandoned},
        {"alive, this host", Identity(me.host, ::getppid(), "bbbbbbbbbbbb"), false, Verdict::Alive},
        {"another host", Identity("elsewhere", DeadPid(), "cccccccccccc"), false, Verdict::Alive},
        {"garbled", Identity(me.host, DeadPid(), "dddddddddddd"), true, Verdict::Alive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString output = Out(c.what) + ".flv";
        if (c.garbled)
            Write(ClaimPathFor(output), "host=");
        else
            PlantClaim(output, c.owner);
        EXPECT_EQ(referee.Judge(ClaimPathFor(output)), c.atOnce);
        now += 29s;
        EXPECT_EQ(referee.Judge(ClaimPathFor(output)), c.atOnce);
        if (!c.garbled) {
            PlantClaim(output, c.owner, 2); // a refresh: the time-out starts again when seen
            EXPECT_EQ(referee.Judge(ClaimPathFor(output)), c.atOnce);
            now += 29s;
            EXPECT_EQ(referee.Judge(ClaimPathFor(output)), c.atOnce);
        }
        now += 1s;
        EXPECT_EQ(referee.Judge(ClaimPathFor(output)), Verdict::Abandoned);
        QFile::remove(ClaimPathFor(output));
        EXPECT_EQ(referee.Judge(ClaimPathFor(output)), Verdict::Free);
    }
}

// Taking over a dead owner's claim removes it with the owner's private output and partial
// files (nobody else's); of two referees that judged it dead only one wins, and a claim that
// was renewed after it was judged is put back untouched.
TEST_F(Claims, TakeOverRemovesTheDeadOwnersFilesAndOnlyOneRefereeWins) {
    const QString output = Out("clip.flv");
    const ClaimIdentity dead = Identity(me.host, DeadPid(), "deaddeaddead");
    PlantClaim(output, dead);
    const QString deadPrivate = PrivateOutputFor(output, dead.token);
    Write(deadPrivate, "half");
    Write(Out("..clip.flv.deaddeaddead.flv.0f0f0f0f0f0f.part"), "partial");
    Write(PrivateOutputFor(output, "feedfeedfeed"), "someone else's");
    ClaimReferee first(me, 30s, clock);
    ClaimReferee second(Identity(me.host, ::getpid(), "222222222222"), 30s, clock);
    ASSERT_EQ(first.Judge(ClaimPathFor(output)), Verdict::Abandoned);
    ASSERT_EQ(second.Judge(ClaimPathFor(output)), Verdict::Abandoned);

    QString error;
    EXPECT_TRUE(first.TakeOver(ClaimPathFor(output), &error)) << error.toStdString();
    JobClaim mine(output, me);
    ASSERT_EQ(mine.TryClaim(&error), JobClaim::Result::Claimed);
    EXPECT_FALSE(second.TakeOver(ClaimPathFor(output), &error)) << "the new claim is not stale";
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(mine.StillOurs()) << "put back where it was";
    EXPECT_EQ(Files(), (QStringList{".clip.flv.feedfeedfeed.flv", "clip.flv.claim"}));

    // Taken over behind our back (we hung past the time-out): the output is not put in place.
    ClaimReferee third(Identity("elsewhere", 7, "333333333333"), 30s, clock);
    ASSERT_EQ(third.Judge(ClaimPathFor(output)), Verdict::Alive);
    now += 31s;
    ASSERT_EQ(third.Judge(ClaimPathFor(output)), Verdict::Abandoned);
    ASSERT_TRUE(third.TakeOver(ClaimPathFor(output), &error));
    Write(mine.PrivateOutput(), "late");
    EXPECT_FALSE(mine.Refresh(&error));
    EXPECT_FALSE(mine.Commit(&error));
    EXPECT_TRUE(error.contains("taken over")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(Files(), QStringList{".clip.flv.feedfeedfeed.flv"});
}

namespace {
int g_failOpenWith = 0;
int g_failWriteWith = 0;
} // namespace

// The file system's refusals are reported with their reason and leave nothing behind.
TEST_F(Claims, RefusalsAreReportedWithTheSystemsReasonAndLeaveNothing) {
    const struct Case {
        const char* what;
        int openErrno;
        int writeErrno;
        const char* says;
    } cases[] = {
        {"folder not writable", EACCES, 0, "Permission denied"},
        {"disk full at the write", 0, ENOSPC, "No space left on device"},
        {"read-only file system", EROFS, 0, "Read-only file system"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_failOpenWith = c.openErrno;
        g_failWriteWith = c.writeErrno;
        ClaimCalls calls = SystemClaimCalls();
        calls.open = [](const char* path, int flags, mode_t mode) {
            if (g_failOpenWith != 0) {
                errno = g_failOpenWith;
                return -1;
            }
            return SystemClaimCalls().open(path, flags, mode);
        };
        calls.write = [](int fd, const void* data, size_t size) -> ssize_t {
            if (g_failWriteWith != 0) {
                errno = g_failWriteWith;
                return -1;
            }
            return ::write(fd, data, size);
        };
        JobClaimCalls() = calls;
        JobClaim claim(Out("clip.flv"), me);
        QString error;
        EXPECT_EQ(claim.TryClaim(&error), JobClaim::Result::Failed);
        EXPECT_EQ(error, "Cannot claim " + Out("clip.flv") + ": " + c.says);
        EXPECT_FALSE(claim.Holds());
        EXPECT_EQ(Files(), QStringList());
        JobClaimCalls() = SystemClaimCalls();
    }
}
