/*
 * Tests SingleInstanceLock, which allows one holder per name within a given folder. The tests
 * cover refusal of a second holder in the same process, release of the lock when the holding
 * process dies by a signal, and a Failed state with error text for a folder that does not exist.
 * Destroying the holding object, or killing its process, frees the name for the next lock.
 */
#include "app/core/SingleInstance.h"
#include "util/UniqueFd.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(SingleInstance, SecondLockFailsUntilTheFirstIsGone) {
    QTemporaryDir dir;
    auto first =
        std::make_unique<SingleInstanceLock>(QStringLiteral("Quenza free Reelvane"), dir.path());
    ASSERT_EQ(first->State(), SingleInstanceLock::Acquired) << first->ErrorString().toStdString();
    // The lock file is the name plus .lock, directly inside the folder.
    EXPECT_EQ(first->LockFilePath(), dir.path() + "/Quenza free Reelvane.lock");
    {
        SingleInstanceLock second(QStringLiteral("Quenza free Reelvane"), dir.path());
        EXPECT_EQ(second.State(), SingleInstanceLock::AlreadyRunning);
        // A different name in the same folder is independent of the held one.
        SingleInstanceLock other(QStringLiteral("Another name"), dir.path());
        EXPECT_EQ(other.State(), SingleInstanceLock::Acquired);
    }
    // The refused second instance did not take the first one's lock away.
    SingleInstanceLock third(QStringLiteral("Quenza free Reelvane"), dir.path());
    EXPECT_EQ(third.State(), SingleInstanceLock::AlreadyRunning);
    first.reset();
    SingleInstanceLock fourth(QStringLiteral("Quenza free Reelvane"), dir.path());
    EXPECT_EQ(fourth.State(), SingleInstanceLock::Acquired);
}

TEST(SingleInstance, ACrashedFirstInstanceReleasesTheLock) {
    QTemporaryDir dir;
    // The pipe makes the parent wait until the child holds the lock, so the checks that follow do
    // not race the child's acquisition.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstanceLock lock(QStringLiteral("Quenza free Reelvane"), dir.path());
        // One byte tells the parent whether the child acquired the lock.
        const char state = lock.State() == SingleInstanceLock::Acquired ? 'A' : 'X';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause(); // killed below
    }
    ::close(ready[1]);
    const UniqueFd readEnd(ready[0]);
    char state = 0;
    ASSERT_EQ(::read(readEnd.get(), &state, 1), 1);
    ASSERT_EQ(state, 'A');
    {
        SingleInstanceLock second(QStringLiteral("Quenza free Reelvane"), dir.path());
        EXPECT_EQ(second.State(), SingleInstanceLock::AlreadyRunning);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the child died by the signal rather than by a normal exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    SingleInstanceLock after(QStringLiteral("Quenza free Reelvane"), dir.path());
    EXPECT_EQ(after.State(), SingleInstanceLock::Acquired);
}

TEST(SingleInstance, AnUnusableFolderIsReportedNotFatal) {
    SingleInstanceLock lock(QStringLiteral("Quenza free Reelvane"),
                            QStringLiteral("/nonexistent/folder"));
    EXPECT_EQ(lock.State(), SingleInstanceLock::Failed);
    EXPECT_FALSE(lock.ErrorString().isEmpty());
}
