/*
 * Takes a non-blocking exclusive flock on "<name>.lock" in a per-user folder and records the
 * outcome: acquired, held by another instance, or failed with a reason. Only a successful lock
 * keeps the descriptor open.
 */
#include "app/core/SingleInstance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const QString& name, const QString& folder) {
    QString dir = folder;
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The fallback folder, for example "/tmp/reelvane-1000" for user 1000, is open to its owner
    // only.
    if (dir.isEmpty()) {
        dir = QDir::tempPath() + QStringLiteral("/reelvane-%1").arg(::getuid());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString fileName = name;
    // "a/b" becomes "a_b.lock", so the name cannot reach into sub-folders.
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    m_path = dir + QLatin1Char('/') + fileName + QStringLiteral(".lock");

    m_fd.reset(::open(QFile::encodeName(m_path).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!m_fd) {
        m_error = QStringLiteral("Cannot open %1: %2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        qWarning().noquote() << m_error;
        return;
    }
    int rc;
    do {
        rc = ::flock(m_fd.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_state = Acquired;
        return;
    }
    // EWOULDBLOCK means another descriptor holds the lock. Any other error leaves the state
    // Failed. In both cases the descriptor is closed, so nothing is held.
    if (errno == EWOULDBLOCK) {
        m_state = AlreadyRunning;
    } else {
        m_error = QStringLiteral("Cannot lock %1: %2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        qWarning().noquote() << m_error;
    }
    m_fd.reset();
}

SingleInstanceLock::~SingleInstanceLock() = default; // closing the descriptor releases the lock
