/*
 * Supplies the timing, file and child-process tools the hot-folder tests share. Waits run the Qt
 * event loop in short slices, so monitor timers and callbacks keep firing on the test thread while
 * a test waits. HandOverLog records each OnFileReady call with a steady-clock stamp for later
 * counting and ordering. HelperProcess forks or raw-clones the helper program and sends its stdout
 * into a non-blocking pipe, which Drain empties on demand; Finished reaps the child and caches its
 * exit code. FolderOthersCanReach and SharedTemporaryDir find and create a folder that every user
 * can reach, so a helper run as another user can run its copy and reach test files.
 */
#include "HotDirTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef HOTDIR_HELPER_PATH
#error "HOTDIR_HELPER_PATH must name the hotdir_helper program"
#endif

// Converts the steady-clock difference to fractional seconds; the result is negative when `to`
// precedes `from`.
double SecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The condition is checked before the deadline, so a condition that is already true returns true
// at once, even with a zero timeout; each miss processes events for 5 ms.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (Clock::now() >= deadline)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void SpinFor(int ms) {
    QTest::qWait(ms);
}

void WriteFile(const QString& path, int bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QByteArray(bytes, 'v'));
}

void HandOverLog::Attach(DirectoryMonitor& monitor) {
    // Assignment replaces any handler already set on the monitor, and the lambda captures this, so
    // the log must outlive the monitor's use of it; the user-data argument is ignored.
    monitor.OnFileReady = [this](const QString& path, quintptr) {
        m_entries.push_back({path, Clock::now()});
    };
}

int HandOverLog::CountOf(const QString& path) const {
    return int(std::count_if(m_entries.begin(), m_entries.end(),
                             [&](const Entry& entry) { return entry.path == path; }));
}

// Entries are appended in arrival order, so the first match is the earliest hand-over.
std::optional<Clock::time_point> HandOverLog::FirstAt(const QString& path) const {
    for (const Entry& entry : m_entries) {
        if (entry.path == path)
            return entry.at;
    }
    return std::nullopt;
}

QStringList HandOverLog::Paths() const {
    QStringList paths;
    for (const Entry& entry : m_entries)
        paths << entry.path;
    return paths;
}

HelperProcess::~HelperProcess() {
    // A still-running child is killed and reaped so that no stray helper outlives the test; a
    // child already reaped by Finished is skipped.
    if (m_pid > 0 && !Finished()) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

namespace {

// The helper as another user can run it: copied once into a folder every user can reach (the
// build folder may lie in a private one). Empty when there is no such folder.
QByteArray HelperFor(const std::optional<uid_t>& user) {
    // Without a user, the helper runs straight from the build path.
    if (!user)
        return QByteArray(HOTDIR_HELPER_PATH);
    // The static initializer runs once, so every later call for any user gets the same copy, or
    // the same empty result.
    static const QByteArray copy = [] {
        const QString base = FolderOthersCanReach();
        if (base.isEmpty())
            return QByteArray();
        // Static, so the copied program stays until the program exits; a local temporary folder
        // would be removed when the lambda returns.
        static SharedTemporaryDir folder; // lives as long as the test program
        const QString target = folder.filePath("hotdir_helper");
        // Mode 0755 lets any user read and run the copy.
        if (!folder.isValid() || !QFile::copy(QStringLiteral(HOTDIR_HELPER_PATH), target) ||
            ::chmod(QFile::encodeName(target).constData(), 0755) != 0)
            return QByteArray();
        return QFile::encodeName(target);
    }();
    return copy;
}

bool OthersMayPass(const QString& folder) {
    // Only the others-execute bit is tested, since that bit is what lets a foreign user pass
    // through a folder.
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & S_IXOTH);
}

} // namespace

QString FolderOthersCanReach(QString* why) {
    for (const QString& base : {QDir::tempPath(), QStringLiteral("/tmp"),
                                QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")}) {
        bool reachable = true;
        // Walks from the canonical path up to the root and stops at the first folder others cannot
        // pass, which leaves reachable false.
        for (QDir d(QFileInfo(base).canonicalFilePath()); reachable; d.cdUp()) {
            reachable = OthersMayPass(d.path());
            if (d.isRoot())
                break;
        }
        // A candidate must have every ancestor passable and be writable by this process; the first
        // candidate meeting both wins, in the listed order.
        if (reachable && QFileInfo(base).isWritable())
            return QFileInfo(base).canonicalFilePath();
    }
    if (why)
        *why = QStringLiteral("no writable folder that other users can reach (tried the "
                              "temporary folder, /tmp, /var/tmp and /dev/shm)");
    return QString();
}

SharedTemporaryDir::SharedTemporaryDir() {
    const QString base = FolderOthersCanReach();
    if (base.isEmpty())
        return;
    // mkdtemp replaces the trailing XXXXXX in place, which is why a mutable byte array is passed.
    QByteArray pattern = QFile::encodeName(base + "/reelvane-shared-XXXXXX");
    if (!::mkdtemp(pattern.data()))
        return;
    ::chmod(pattern.constData(), 0777);
    m_path = QFile::decodeName(pattern);
}

SharedTemporaryDir::~SharedTemporaryDir() {
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

QString SharedTemporaryDir::filePath(const QString& name) const {
    return m_path + "/" + name;
}

void HelperProcess::Start(const QStringList& args, const Options& options) {
    // Everything the child needs is prepared here: after fork only async-signal-safe calls.
    const QByteArray helper = HelperFor(options.user);
    // No process is made: Started stays false and ExitCode reports 75.
    if (helper.isEmpty()) {
        m_exitCode = 75; // no copy another user can run
        return;
    }
    // storage owns the bytes that argv points into, so it must stay alive and unchanged until the
    // exec call; the helper path becomes argv[0].
    std::vector<QByteArray> storage{helper};
    for (const QString& arg : args)
        storage.push_back(QFile::encodeName(arg));
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Formatted before the clone, because the child makes only raw system calls and must not
    // allocate.
    const QByteArray limit = QByteArray::number(options.watchLimit);

    int pipeFds[2];
    // O_CLOEXEC keeps the read end out of the executed helper; duplicating the write end onto
    // stdout gives the child a copy without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        qFatal("pipe failed");
    pid_t pid;
    if (options.watchLimit > 0) {
        // A child in a user namespace of its own, whose inotify limits it may lower. A raw
        // clone keeps sanitizer runtimes out of the child, which must be single-threaded for
        // this; it therefore makes raw system calls only.
        pid = pid_t(
            ::syscall(SYS_clone, CLONE_NEWUSER | SIGCHLD, nullptr, nullptr, nullptr, nullptr));
        // In the child, stdout becomes the pipe, the namespace's watch limit is written and the
        // helper is executed; exit 72 means the limit could not be set, and 74 that exec failed.
        if (pid == 0) {
            ::syscall(SYS_dup3, pipeFds[1], STDOUT_FILENO, 0);
            const long fd =
                ::syscall(SYS_openat, AT_FDCWD, "/proc/sys/user/max_inotify_watches", O_WRONLY);
            if (fd < 0 || ::syscall(SYS_write, fd, limit.constData(), limit.size()) != limit.size())
                ::syscall(SYS_exit_group, 72);
            ::syscall(SYS_close, fd);
            ::syscall(SYS_execve, argv[0], argv.data(), environ);
            ::syscall(SYS_exit_group, 74);
        }
    } else {
        pid = ::fork();
        if (pid == 0) {
            ::dup2(pipeFds[1], STDOUT_FILENO);
            // Supplementary groups are dropped and the gid is set before the uid, because after
            // setuid the process could no longer change them; exit 73 reports a failed switch.
            if (options.user) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 ||
                    ::setuid(*options.user) != 0)
                    ::_exit(73);
            }
            ::execv(argv[0], argv.data());
            ::_exit(74);
        }
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
        ::close(pipeFds[0]);
        m_exitCode = 76; // not allowed here (a user namespace of its own, typically)
        return;
    }
    m_pid = pid;
    m_out.reset(pipeFds[0]);
    ::fcntl(m_out.get(), F_SETFL, O_NONBLOCK);
}

void HelperProcess::Drain() {
    char buffer[512];
    ssize_t got;
    // The loop stops on 0 (writer closed) or -1 (nothing buffered, or an error); output arrives
    // over several calls.
    while ((got = ::read(m_out.get(), buffer, sizeof buffer)) > 0)
        m_output.append(buffer, got);
}

bool HelperProcess::Finished() {
    // A process that was never started counts as finished.
    if (m_pid <= 0)
        return true;
    // A reaped pid cannot be waited on again, so the cached exit code answers from then on.
    if (m_exitCode >= 0)
        return true;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    // A death by signal maps to 128 plus the signal number; for example, SIGKILL (9) gives 137.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

int HelperProcess::Wait(int timeoutMs) {
    SpinUntil([this] { return Finished(); }, timeoutMs);
    // Finished is asked again after the spin, because SpinUntil may have timed out just before the
    // child ended.
    return Finished() ? m_exitCode : -1;
}

bool HelperProcess::WaitForLine(const QByteArray& line, int timeoutMs) {
    return SpinUntil(
        [&] {
            Drain();
            // Only whole lines match: output "ready\nreadyX" contains the line "ready" but not
            // "read"; a last line without its newline also counts.
            return m_output.split('\n').contains(line);
        },
        timeoutMs);
}

QByteArray HelperProcess::Output() {
    Drain();
    return m_output;
}

std::optional<Clock::time_point> HelperProcess::CloseTime() {
    // The first "close " line wins; its number is read as nanoseconds on the steady clock, so the
    // helper must print times from the same clock; a malformed number gives 0.
    for (const QByteArray& line : Output().split('\n')) {
        if (line.startsWith("close "))
            return Clock::time_point(std::chrono::nanoseconds(line.mid(6).toLongLong()));
    }
    return std::nullopt;
}

uid_t NobodyUid() {
    const passwd* entry = ::getpwnam("nobody");
    // Falls back to a fixed uid when the account is missing.
    return entry ? entry->pw_uid : 65534;
}
