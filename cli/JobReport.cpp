/*
 * Reports jobs to scripts. JobJsonLine turns one ConversionJob into a compact JSON line, mapping
 * its state to a result word and empty strings to null. JobClock times each job by following
 * jobChanged: a switch to Converting starts a timer for that index, and the first later state
 * other than Waiting freezes the elapsed time. SecondsOf answers the frozen time, the running
 * time, or 0.
 */
#include "cli/JobReport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QString ResultWord(JobState state) {
    switch (state) {
    case JobState::Succeeded:
        return QStringLiteral("converted");
    case JobState::Failed:
        return QStringLiteral("failed");
    case JobState::Stopped:
        return QStringLiteral("stopped");
    case JobState::Elsewhere:
        return QStringLiteral("elsewhere");
    case JobState::Waiting:
    case JobState::Converting:
        break;
    }
    // Waiting and Converting fall through to here, which is how a job the run never reached reads
    // "skipped".
    return QStringLiteral("skipped");
}

} // namespace

QByteArray JobJsonLine(const ConversionJob& job, double seconds) {
    QJsonObject line;
    line.insert(QStringLiteral("input"), job.input);
    // An empty output or message becomes JSON null rather than an empty string.
    line.insert(QStringLiteral("output"), job.output.isEmpty() ? QJsonValue() : job.output);
    line.insert(QStringLiteral("result"), ResultWord(job.state));
    line.insert(QStringLiteral("error"), job.message.isEmpty() ? QJsonValue() : job.message);
    // Rounds to milliseconds: 1.23456 s gives qRound(1234.56) = 1235, so 1.235.
    line.insert(QStringLiteral("seconds"), qRound(seconds * 1000.0) / 1000.0);
    return QJsonDocument(line).toJson(QJsonDocument::Compact);
}

JobClock::JobClock(const ConversionQueue& queue) {
    connection_ =
        QObject::connect(&queue, &ConversionQueue::jobChanged, &queue, [this, &queue](int index) {
            const JobState state = queue.Job(index).state;
            if (state == JobState::Converting) {
                // Taking a job again restarts its timer and drops the figure of the earlier run.
                started_[index].start();
                took_.remove(index);
            } else if (state != JobState::Waiting && started_.contains(index) &&
                       !took_.contains(index)) {
                // Only the first decided state after Converting is recorded, so later changes keep
                // that figure.
                took_.insert(index, double(started_.value(index).nsecsElapsed()) / 1e9);
            }
        });
}

JobClock::~JobClock() {
    // The lambda captures this, so it must not fire after the clock is gone while the queue lives
    // on.
    QObject::disconnect(connection_);
}

// A decided job answers its frozen time; a converting job answers its time so far, e.g. 2.5 s into
// a run; a job never taken answers 0.
double JobClock::SecondsOf(int index) const {
    if (const auto took = took_.constFind(index); took != took_.constEnd())
        return *took;
    const auto started = started_.constFind(index);
    return started == started_.constEnd() ? 0.0 : double(started->nsecsElapsed()) / 1e9;
}
