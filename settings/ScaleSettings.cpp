/*
 * Builds scale settings with automatic loading off, keeps the job count read by callers within
 * range, and reads stored values only when the store file already has the scale key.
 */
#include "settings/ScaleSettings.h"

#include "settings/RegistryStore.h"

#include <algorithm>

TScaleSettings::TScaleSettings()
    : TBaseSettings(nullptr) {
    SetAutoLoad(false);
}

TScaleSettings::~TScaleSettings() {
    SaveBeforeDestruction();
}

QString TScaleSettings::DefaultRegistryKey() {
    return QStringLiteral("Software\\Quenza\\Reelvane\\Scale");
}

int TScaleSettings::EffectiveParallelJobs() const {
    // Out-of-range counts are pulled to the nearest bound: 0 gives 1, 100 gives 64.
    return std::clamp(m_ParallelJobs, 1, MaxParallelJobs);
}

void TScaleSettings::LoadStored() {
    RegistryStore store;
    // A failed load or a missing key leaves the defaults and no registry key set.
    if (store.Load() && store.HasKey(DefaultRegistryKey())) {
        SetRegistryKey(DefaultRegistryKey());
        LoadFromRegistry();
    }
}
