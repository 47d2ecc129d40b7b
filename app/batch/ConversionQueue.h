#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <vector>

class EngineAdapter;

/// Where one job stands. Converting is the only state an engine event can change; every other
/// state is an outcome that stays until the next run resets the job to Waiting. Elsewhere: the
/// file was (or is being) converted by another process sharing the folders, not by this queue.
enum class JobState { Waiting, Converting, Succeeded, Failed, Stopped, Elsewhere };

/// One file of a queue: what to convert, what became of it.
struct ConversionJob {
    QString input;   ///< full path of the input file
    QString caption; ///< how the job is named in the log (the file name unless given)
    JobState state = JobState::Waiting;
    QString output;     ///< output path, fixed when the job is taken
    QString message;    ///< why the job failed (the first error), else empty
    quint64 serial = 0; ///< unique within its queue, kept when the list is reordered
};

/// A specialisation's answer when the queue wants to take a waiting job (MayTake).
struct TakeAnswer {
    enum Kind {
        Now,       ///< convert it now
        Later,     ///< leave it waiting; the next tick asks again
        Elsewhere, ///< another process has it: settled as JobState::Elsewhere, never converted
        Fail,      ///< take it and fail it at once with `message`
    } kind = Now;
    QString message;
};

/// Converts its jobs on its engines, one job per engine at a time (one engine unless more are
/// added), and decides each job's outcome once, from the events of the engine that converts it: an
/// error fails the job (later events of that run change nothing), a stop event of a run without
/// error succeeds it when the output file was written, a user's stop stops it. The next job is
/// taken on a timer tick, and only by an engine that converts no job and is free, so a run that is
/// still ending is never reconfigured. With one engine, the jobs are thus converted strictly one
/// after another in list order; with several, a job whose output another job is converting into
/// waits until that one is decided.
///
/// The jobs belong to the queue; views follow them through the signals. While a run is on,
/// jobs are never removed or reordered (indices stay valid for the whole run), and added only
/// where the specialisation allows it.
///
/// A specialisation names each job's output and writes its log in the hooks below; the batch
/// mode's is BatchQueue. Owning thread only (the engine adapter's thread).
class ConversionQueue : public QObject {
    Q_OBJECT
public:
    /// @p engine must outlive the queue; the queue listens to all of its events.
    explicit ConversionQueue(EngineAdapter& engine, QObject* parent = nullptr);
    ~ConversionQueue() override;

    /// Adds an engine (it must outlive the queue): one more job can convert at once. Refused
    /// while a run is on or for an engine the queue has already.
    bool AddEngine(EngineAdapter& engine);
    int EngineCount() const { return int(m_slots.size()); }

    int Count() const { return int(m_jobs.size()); }
    const ConversionJob& Job(int index) const { return m_jobs.at(index); }
    const QList<ConversionJob>& Jobs() const { return m_jobs; }
    /// Between Begin() and the end of the run (no job left) or Stop().
    bool IsRunning() const { return m_running; }
    /// A job is converting (an engine works for this queue).
    bool Busy() const;
    /// How many jobs convert now.
    int ConvertingCount() const;
    /// The job taken last in this run (converting or already decided); -1 before the first.
    int CurrentIndex() const { return m_current; }
    /// The timer that takes the next job is on.
    bool IsTicking() const { return m_timer.isActive(); }
    /// The first engine (the one given to the constructor).
    EngineAdapter& Engine() const { return *m_slots.front().engine; }

    /// Appends a job (caption: the input's file name when empty). Refused (false, nothing
    /// changed) while a run is on, unless AcceptsJobsWhileRunning().
    bool AddJob(const QString& input, const QString& caption = {});
    /// Removes the jobs at @p indices; refused while a run is on or for an index outside the list.
    bool RemoveJobs(QList<int> indices);
    bool Clear();
    /// Puts the jobs in the order of @p order (a permutation of the indices: the new first job
    /// is the old job order[0], ...). Refused while a run is on or for anything else.
    bool Reorder(const QList<int>& order);

    /// Starts a run: every job back to Waiting, the run is on; the timer is not started yet
    /// (Run does that), so a caller can still refuse to go on and Stop. False when already on.
    bool Begin();
    /// Starts the timer of a begun run.
    void Run();
    /// Begin() and Run().
    bool Start();
    /// Ends the run at once: the engines are asked to stop, the converting jobs (if any) are
    /// stopped, the remaining jobs keep waiting. Nothing happens without a run.
    void Stop();
    /// One step of the timer: each engine that converts nothing and is free takes the next
    /// waiting job; the run ends when no job waits or converts and every engine is free (unless
    /// KeepsRunningWhenIdle()). Nothing happens before Run().
    void Tick();
    /// Interval of the timer (500 ms unless set).
    void SetTickInterval(int ms) { m_timer.setInterval(ms); }

Q_SIGNALS:
    void jobInserted(int index);
    void jobRemoved(int index);
    /// The whole list changed (cleared, reordered): views rebuild.
    void jobsReset();
    /// The state (or output, or message) of job @p index changed.
    void jobChanged(int index);
    void runningChanged(bool running);
    /// Percent (0..100) of a converting job; 0 when its run starts.
    void progress(int percent);
    /// The same, naming the job.
    void jobProgress(int index, int percent);
    /// The converting job got its outcome (the progress display ends).
    void jobDecided(int index);
    /// The run ended because no job was left (not after Stop).
    void finished();

protected:
    /// The output path of @p job, asked when the job is taken.
    virtual QString OutputPathFor(const ConversionJob& job) const = 0;
    /// Whether AddJob works while a run is on (appending never moves the running job).
    virtual bool AcceptsJobsWhileRunning() const { return false; }
    /// Whether a run goes on, waiting for new jobs, when none is left.
    virtual bool KeepsRunningWhenIdle() const { return false; }
    /// Asked before a waiting job is taken (its output is set already); Now by default.
    virtual TakeAnswer MayTake(const ConversionJob& job) {
        Q_UNUSED(job);
        return {};
    }
    /// The file the engine writes for @p job (its output unless overridden).
    virtual QString EngineOutputFor(const ConversionJob& job) const { return job.output; }
    /// Called when the engine ended a run of @p job without error, before the outcome is
    /// decided: a specialisation that had the engine write elsewhere puts the output in place
    /// here. False (with @p why) fails the job.
    virtual bool CommitOutput(const ConversionJob& job, QString* why) {
        Q_UNUSED(job);
        Q_UNUSED(why);
        return true;
    }
    /// Whether the log lines of a job should be held until it is decided: true when several
    /// jobs may convert at once, so that each job's lines stay together.
    bool HoldsJobLines() const { return m_slots.size() > 1; }

    // Log hooks, called in this order of a run; the job passed is already in its new state.
    virtual void OnRunBegun() {}
    virtual void OnJobTaken(const ConversionJob& job) { Q_UNUSED(job); }
    virtual void OnJobWarning(const ConversionJob& job, const QString& text) {
        Q_UNUSED(job);
        Q_UNUSED(text);
    }
    virtual void OnJobDecided(const ConversionJob& job) { Q_UNUSED(job); }
    /// No job left (not called after Stop).
    virtual void OnRunEnded() {}

private:
    /// One engine and the job it converts.
    struct Slot {
        EngineAdapter* engine = nullptr;
        int job = -1; ///< the job taken last by this engine (converting or decided), -1 none
    };

    void Listen(int slot);
    bool SlotBusy(int slot) const;
    /// Takes the next job for @p slot; false when none could be taken.
    bool TakeNext(int slot);
    void EngineStarted(int slot);
    void EngineProgress(int slot, int percent);
    void EngineStopped(int slot);
    void EngineError(int slot, int code, const QString& text);
    void EngineWarning(int slot, const QString& text);
    /// The one place an outcome is decided: only a converting job changes, once.
    void Decide(int slot, JobState outcome, const QString& message = {});
    void SetRunning(bool running);

    std::vector<Slot> m_slots; ///< never empty
    QList<ConversionJob> m_jobs;
    int m_current = -1;
    quint64 m_nextSerial = 1;
    bool m_running = false;
    QTimer m_timer;
};
