/*
 * Turns the queue's hooks into batch log lines and names each output from the save folder and the
 * settings. Every line of a job goes through JobLine. With one engine, JobLine emits the line at
 * once; with several, it holds the line under the job's serial. OnJobDecided adds the outcome line
 * and then releases the job's held lines in the order they were made.
 */
#include "app/batch/BatchQueue.h"

#include "app/batch/PresetMapping.h"
#include "settings/GlobalSettings.h"
#include "util/myutility.h"

#include <QFileInfo>
#include <QLocale>

BatchQueue::BatchQueue(EngineAdapter& engine, const TcdSettings* settings, QObject* parent)
    : ConversionQueue(engine, parent)
    , m_settings(settings)
    , m_clock([] { return QTime::currentTime(); }) {}

QString BatchQueue::OutputPathFor(const QString& input) const {
    // A null settings pointer falls back to Settings() at each call, so a change there reaches the
    // next job taken.
    return IncludeBackslash(m_saveFolder) +
           OutputNameFor(m_settings ? *m_settings : Settings(), input);
}

QString BatchQueue::OutputPathFor(const ConversionJob& job) const {
    return OutputPathFor(job.input);
}

QString BatchQueue::Stamp() const {
    return QLatin1Char('[') + QLocale().toString(m_clock(), QLocale::LongFormat) + QLatin1Char(']');
}

void BatchQueue::JobLine(const ConversionJob& job, const QString& line) {
    if (HoldsJobLines())
        m_held[job.serial] << line;
    else
        Q_EMIT logLine(line);
}

void BatchQueue::ReleaseLines(const ConversionJob& job) {
    // take removes the entry, so each serial's lines are given once; a job with nothing held gives
    // nothing.
    for (const QString& line : m_held.take(job.serial))
        Q_EMIT logLine(line);
}

void BatchQueue::OnRunBegun() {
    Q_EMIT logLine(QStringLiteral("Task begin"));
}

void BatchQueue::OnJobTaken(const ConversionJob& job) {
    JobLine(job, Stamp() + QStringLiteral("Load: ") + job.caption + QStringLiteral(" [Success]"));
}

void BatchQueue::OnJobWarning(const ConversionJob& job, const QString& text) {
    JobLine(job, QStringLiteral("[Warning]: ") + text);
}

void BatchQueue::OnJobDecided(const ConversionJob& job) {
    switch (job.state) {
    case JobState::Succeeded:
        JobLine(job, Stamp() + QStringLiteral("Convert to: ") + QFileInfo(job.output).fileName() +
                         QStringLiteral(" [Success]"));
        break;
    case JobState::Failed:
        JobLine(job, QStringLiteral("[Error message]: ") + job.message);
        break;
    case JobState::Stopped:
        JobLine(job, Stamp() + QStringLiteral("Stopped: ") + job.caption +
                         QStringLiteral(" [Not converted]"));
        break;
    case JobState::Waiting:
    case JobState::Converting:
    case JobState::Elsewhere:
        break;
    }
    // Released after the outcome line, so that line closes the job's group; states that add no
    // line still flush what was held.
    ReleaseLines(job);
}

void BatchQueue::OnRunEnded() {
    Q_EMIT logLine(QStringLiteral("Task End\r\n"));
}
