/*
 * Drives jobs through the engines on a timer. Each engine sits in a slot holding the index of the
 * job it took last; SlotBusy counts a job as converting only while its slot points at it and its
 * state is Converting. Tick lets free slots take the next waiting job through TakeNext. TakeNext
 * asks the specialisation for the output and a MayTake answer, then starts the engine. Engine
 * signals return through per-slot lambdas and end in Decide, the only place an outcome is set.
 * List edits are refused during a run, and every edit drops the slots' job indices, since they may
 * no longer match.
 */
#include "app/batch/ConversionQueue.h"

#include "app/batch/EngineAdapter.h"

#include <QFileInfo>

#include <algorithm>

ConversionQueue::ConversionQueue(EngineAdapter& engine, QObject* parent)
    : QObject(parent) {
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &ConversionQueue::Tick);
    // The constructor's engine is slot 0, so m_slots is never empty and Engine() can use front().
    m_slots.push_back({&engine, -1});
    Listen(0);
}

ConversionQueue::~ConversionQueue() {
    // The hooks of the specialisation are gone already: hear no more events.
    for (int s = 0; s < int(m_slots.size()); ++s) {
        // Disconnecting before Stop keeps the stop events of this teardown from reaching handlers
        // that would call hooks of the already destroyed specialisation.
        disconnect(m_slots[s].engine, nullptr, this, nullptr);
        if (SlotBusy(s))
            m_slots[s].engine->Stop();
    }
}

void ConversionQueue::Listen(int slot) {
    EngineAdapter* engine = m_slots[slot].engine;
    // Each lambda captures the slot index, which stays valid because slots are only ever appended.
    connect(engine, &EngineAdapter::started, this, [this, slot] { EngineStarted(slot); });
    connect(engine, &EngineAdapter::progress, this,
            [this, slot](int percent) { EngineProgress(slot, percent); });
    connect(engine, &EngineAdapter::stopped, this, [this, slot] { EngineStopped(slot); });
    connect(engine, &EngineAdapter::error, this,
            [this, slot](int code, const QString& text) { EngineError(slot, code, text); });
    connect(engine, &EngineAdapter::warning, this,
            [this, slot](const QString& text) { EngineWarning(slot, text); });
}

bool ConversionQueue::AddEngine(EngineAdapter& engine) {
    if (m_running)
        return false;
    for (const Slot& slot : m_slots)
        if (slot.engine == &engine)
            return false;
    m_slots.push_back({&engine, -1});
    Listen(int(m_slots.size()) - 1);
    return true;
}

bool ConversionQueue::SlotBusy(int slot) const {
    const int job = m_slots[slot].job;
    // The range check keeps a stale index from reading outside m_jobs; a decided job leaves its
    // index in the slot but no longer counts as busy.
    return job >= 0 && job < m_jobs.size() && m_jobs[job].state == JobState::Converting;
}

bool ConversionQueue::Busy() const {
    return ConvertingCount() > 0;
}

int ConversionQueue::ConvertingCount() const {
    int n = 0;
    for (int s = 0; s < int(m_slots.size()); ++s)
        n += SlotBusy(s) ? 1 : 0;
    return n;
}

// ------------------------------------------------------------------------------------ jobs

bool ConversionQueue::AddJob(const QString& input, const QString& caption) {
    if (input.isEmpty() || (m_running && !AcceptsJobsWhileRunning()))
        return false;
    ConversionJob job;
    job.input = input;
    job.caption = caption.isEmpty() ? QFileInfo(input).fileName() : caption;
    // Serials start at 1 and only grow, so no later job shares a serial with a removed or
    // reordered one.
    job.serial = m_nextSerial++;
    m_jobs.append(job);
    Q_EMIT jobInserted(int(m_jobs.size()) - 1);
    return true;
}

bool ConversionQueue::RemoveJobs(QList<int> indices) {
    if (m_running)
        return false;
    // Removing from the highest index down keeps the lower indices valid; sorting first also lets
    // unique drop duplicates, e.g. {2,0,2} becomes {2,0}.
    std::sort(indices.begin(), indices.end(), std::greater<int>());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // After the descending sort, last() is the smallest index and first() the largest, so two
    // comparisons check them all; nothing is removed if any is out of range.
    if (!indices.isEmpty() && (indices.last() < 0 || indices.first() >= m_jobs.size()))
        return false;
    // The current and slot indices point into the old list; they are dropped rather than shifted.
    m_current = -1;
    for (Slot& slot : m_slots)
        slot.job = -1;
    for (int index : indices) {
        m_jobs.removeAt(index);
        Q_EMIT jobRemoved(index);
    }
    return true;
}

bool ConversionQueue::Clear() {
    if (m_running)
        return false;
    m_current = -1;
    for (Slot& slot : m_slots)
        slot.job = -1;
    if (!m_jobs.isEmpty()) {
        m_jobs.clear();
        // jobsReset is emitted only when something was actually removed.
        Q_EMIT jobsReset();
    }
    return true;
}

bool ConversionQueue::Reorder(const QList<int>& order) {
    if (m_running || order.size() != m_jobs.size())
        return false;
    // seen rejects repeats, and together with the size check this makes order a permutation:
    // {2,0,1} puts old job 2 first, while {0,0,1} is refused.
    QList<bool> seen(m_jobs.size(), false);
    for (int index : order) {
        if (index < 0 || index >= m_jobs.size() || seen[index])
            return false;
        seen[index] = true;
    }
    QList<ConversionJob> reordered;
    reordered.reserve(m_jobs.size());
    for (int index : order)
        reordered.append(m_jobs[index]);
    m_jobs = std::move(reordered);
    m_current = -1;
    for (Slot& slot : m_slots)
        slot.job = -1;
    Q_EMIT jobsReset();
    return true;
}

// ------------------------------------------------------------------------------------- run

bool ConversionQueue::Begin() {
    if (m_running)
        return false;
    for (ConversionJob& job : m_jobs) {
        // Outcomes of a previous run are wiped, so every job, including one settled Elsewhere, can
        // be taken again.
        job.state = JobState::Waiting;
        job.output.clear();
        job.message.clear();
    }
    m_current = -1;
    for (Slot& slot : m_slots)
        slot.job = -1;
    SetRunning(true);
    OnRunBegun();
    // The rows are announced after OnRunBegun, so a specialisation's run-begin line comes before
    // any view update.
    for (int i = 0; i < m_jobs.size(); ++i)
        Q_EMIT jobChanged(i);
    return true;
}

void ConversionQueue::Run() {
    if (m_running)
        m_timer.start();
}

bool ConversionQueue::Start() {
    if (!Begin())
        return false;
    Run();
    return true;
}

void ConversionQueue::Stop() {
    if (!m_running)
        return;
    m_timer.stop();
    for (int slot = 0; slot < int(m_slots.size()); ++slot) {
        // The stop is asked first: the run works on the inputs it took.
        m_slots[slot].engine->Stop();
        m_slots[slot].engine->ClearInputs();
        // Decide changes only a slot whose job is still converting; idle or already decided slots
        // stay as they are.
        Decide(slot, JobState::Stopped);
    }
    // Only runningChanged is emitted on this path, never finished.
    SetRunning(false);
}

bool ConversionQueue::TakeNext(int slot) {
    for (int i = 0; i < m_jobs.size(); ++i) {
        if (m_jobs[i].state != JobState::Waiting)
            continue;
        // The output is computed on every pass over a waiting job, even one then skipped, so it
        // follows the settings of the moment the job is taken.
        m_jobs[i].output = OutputPathFor(m_jobs[i]);
        // A file converting into the same output (the same file reported again, two inputs of
        // one base name) goes first; this one replaces its output afterwards, as one after
        // the other would.
        bool outputInUse = false;
        for (int s = 0; s < int(m_slots.size()); ++s)
            outputInUse =
                outputInUse || (SlotBusy(s) && m_jobs[m_slots[s].job].output == m_jobs[i].output);
        if (outputInUse)
            continue;
        const TakeAnswer answer = MayTake(m_jobs[i]);
        if (answer.kind == TakeAnswer::Later)
            continue;
        if (answer.kind == TakeAnswer::Elsewhere) {
            m_jobs[i].state = JobState::Elsewhere;
            Q_EMIT jobChanged(i);
            continue;
        }
        m_current = i;
        m_slots[slot].job = i;
        ConversionJob& job = m_jobs[i];
        job.state = JobState::Converting;
        job.message.clear();
        Q_EMIT jobChanged(i);
        OnJobTaken(m_jobs[i]);
        // OnJobTaken may run arbitrary code; if it stopped the run, Stop has already decided this
        // job and nothing more is done.
        if (!SlotBusy(slot)) // a handler stopped the run
            return true;
        // A Fail answer still passes through taking and OnJobTaken, so the log shows the file
        // loaded before its error.
        if (answer.kind == TakeAnswer::Fail) {
            Decide(slot, JobState::Failed, answer.message);
            return true;
        }
        const QString input = m_jobs[i].input;
        if (!QFileInfo(input).isFile()) {
            // Gone since it was listed: the engine would only say less clearly.
            Decide(slot, JobState::Failed, QStringLiteral("Input file not found: ") + input);
            return true;
        }
        // The engine writes to EngineOutputFor, which a specialisation may point away from
        // job.output.
        m_slots[slot].engine->SetupConversion(input, EngineOutputFor(m_jobs[i]));
        return true;
    }
    // False only when no waiting job was taken; outputs in use, Later and Elsewhere answers are
    // skipped and the scan goes on.
    return false;
}

void ConversionQueue::Tick() {
    // A begun run takes files only once Run() has started it.
    if (!m_running || !m_timer.isActive())
        return;
    bool allFree = true;
    for (int slot = 0; slot < int(m_slots.size()); ++slot) {
        // A slot is passed over while its job converts or while its engine is not yet free, e.g.
        // still delivering a stop event.
        if (SlotBusy(slot) || !m_slots[slot].engine->IsFree()) {
            allFree = false;
            continue;
        }
        if (TakeNext(slot)) {
            // Taking calls hooks that may stop the run, so the loop ends at once.
            if (!m_running)
                return;
            allFree = false;
            if (m_slots.size() == 1)
                return; // one file per tick, as the single engine always did
        }
    }
    // The run ends only in a tick where no slot took a job, nothing converts and the
    // specialisation lets it end; a job failed at once delays the end to the next tick.
    if (!allFree || Busy() || KeepsRunningWhenIdle())
        return;
    // Jobs answered Later stay Waiting and keep the run on.
    for (const ConversionJob& job : m_jobs)
        if (job.state == JobState::Waiting)
            return; // asked again at the next tick
    OnRunEnded();
    SetRunning(false);
    Q_EMIT finished();
}

void ConversionQueue::SetRunning(bool running) {
    // The timer stops on every call with false, even when the run is already off.
    if (!running)
        m_timer.stop();
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
}

// --------------------------------------------------------------------------- engine events

void ConversionQueue::Decide(int slot, JobState outcome, const QString& message) {
    // Once decided, the job is no longer Converting, so a later event of the same run, such as the
    // stop after an error, changes nothing.
    if (!SlotBusy(slot))
        return;
    const int index = m_slots[slot].job;
    m_jobs[index].state = outcome;
    m_jobs[index].message = message;
    // Views see the new state first, then the hook logs it, then jobDecided ends the progress
    // display.
    Q_EMIT jobChanged(index);
    OnJobDecided(m_jobs[index]);
    Q_EMIT jobDecided(index);
}

void ConversionQueue::EngineStarted(int slot) {
    if (SlotBusy(slot)) {
        Q_EMIT progress(0);
        Q_EMIT jobProgress(m_slots[slot].job, 0);
    }
}

void ConversionQueue::EngineProgress(int slot, int percent) {
    if (SlotBusy(slot)) {
        // Values outside 0..100 are clamped: 120 gives 100 and -5 gives 0.
        Q_EMIT progress(std::clamp(percent, 0, 100));
        Q_EMIT jobProgress(m_slots[slot].job, std::clamp(percent, 0, 100));
    }
}

void ConversionQueue::EngineStopped(int slot) {
    // Inputs are cleared on every stop event, also one for a job already decided by an error.
    m_slots[slot].engine->ClearInputs();
    if (!SlotBusy(slot))
        return;
    // A run that ends without an error has converted the file only if it wrote the output.
    const ConversionJob& job = m_jobs[m_slots[slot].job];
    const QString output = job.output;
    QString why;
    const QFileInfo written(EngineOutputFor(job));
    // A missing or empty engine output fails the job; the message names job.output, not the
    // engine's file.
    if (!written.isFile() || written.size() <= 0)
        Decide(slot, JobState::Failed,
               QStringLiteral("the conversion ended without writing ") + output);
    else if (!CommitOutput(job, &why))
        Decide(slot, JobState::Failed, why);
    else
        Decide(slot, JobState::Succeeded);
}

void ConversionQueue::EngineError(int slot, int code, const QString& text) {
    // The code is not used; the text becomes the job's message.
    Q_UNUSED(code);
    Decide(slot, JobState::Failed, text);
}

void ConversionQueue::EngineWarning(int slot, const QString& text) {
    if (SlotBusy(slot))
        OnJobWarning(m_jobs[m_slots[slot].job], text);
}
