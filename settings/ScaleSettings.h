#pragma once

#include "settings/BaseSettings.h"

/// How the converter scales beyond one file at a time, kept apart from the conversion settings
/// in a key of its own ("Software\Quenza\Reelvane\Scale"), so that their stored values stay as
/// they are. The defaults keep the converter as it always was: one conversion at a time, no
/// catch-up, no claims.
///
/// Used on the thread that owns it.
class TScaleSettings : public TBaseSettings {
    Q_OBJECT
    Q_PROPERTY(int ParallelJobs READ ParallelJobs WRITE SetParallelJobs)
    Q_PROPERTY(bool HotCatchUp READ HotCatchUp WRITE SetHotCatchUp)
    Q_PROPERTY(bool HotShared READ HotShared WRITE SetHotShared)

public:
    /// All defaults; RegistryKey stays empty until the owner sets it (AutoLoad is off).
    TScaleSettings();
    ~TScaleSettings() override;

    static QString DefaultRegistryKey();
    /// The most conversions that may run at once.
    static constexpr int MaxParallelJobs = 64;

    /// Conversions at once in the batch and hot-directory modes (1..MaxParallelJobs).
    int ParallelJobs() const { return m_ParallelJobs; }
    void SetParallelJobs(int value) { m_ParallelJobs = value; }
    /// The hot-directory mode converts, when it starts, what arrived while it was not running.
    bool HotCatchUp() const { return m_HotCatchUp; }
    void SetHotCatchUp(bool value) { m_HotCatchUp = value; }
    /// The hot-directory mode claims each file, for several watchers on one folder.
    bool HotShared() const { return m_HotShared; }
    void SetHotShared(bool value) { m_HotShared = value; }

    /// Reads the stored values when the store holds the key; never writes the store (a first
    /// run keeps the defaults).
    void LoadStored();

    /// ParallelJobs within 1..MaxParallelJobs.
    int EffectiveParallelJobs() const;

private:
    int m_ParallelJobs = 1;
    bool m_HotCatchUp = false;
    bool m_HotShared = false;
};
