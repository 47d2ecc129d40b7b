#pragma once
// The running video effects stage, reachable from the engine's owning thread: the run attaches
// the stage once it is in the graph and detaches it before the graph goes, so that
// Video_Effects_Clear reaches a running conversion.

#include "platform/media/Interfaces.h"

#include <QMutex>
#include <QMutexLocker>

namespace engine {

class VideoEffectsLink {
public:
    /// Worker thread.
    void Attach(media::IVideoEffects* effects) {
        QMutexLocker lock(&mutex_);
        live_ = effects;
    }
    /// Worker thread; only the stage that is attached is detached.
    void Detach(media::IVideoEffects* effects) {
        QMutexLocker lock(&mutex_);
        if (live_ == effects)
            live_ = nullptr;
    }
    /// Any thread: tells the running stage to drop its effects. False when no stage runs.
    bool ClearLive() {
        QMutexLocker lock(&mutex_);
        return live_ && media::Succeeded(live_->ClearEffects());
    }

private:
    QMutex mutex_;
    media::IVideoEffects* live_ = nullptr; ///< guarded by mutex_; valid while attached
};

} // namespace engine
