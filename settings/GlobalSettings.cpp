/*
 * Publishes the one live TcdSettings through a file-level pointer. The holder aborts if another
 * holder exists and loads the stored values before publishing. On destruction it clears the
 * pointer before the object is destroyed and saved.
 */
#include "settings/GlobalSettings.h"

#include <QtGlobal>

namespace {
TcdSettings* g_settings = nullptr;
}

SettingsHolder::SettingsHolder()
    : settings_(std::make_unique<TcdSettings>()) {
    if (g_settings)
        qFatal("SettingsHolder: the program's settings exist already");
    settings_->SetRegistryKey(TcdSettings::DefaultRegistryKey());
    settings_->LoadFromRegistry();
    g_settings = settings_.get();
}

SettingsHolder::~SettingsHolder() {
    g_settings = nullptr;
    settings_.reset(); // saves (AutoLoad is set)
}

TcdSettings& Settings() {
    if (!g_settings)
        qFatal("Settings() used without a SettingsHolder");
    return *g_settings;
}

bool HasSettings() {
    return g_settings != nullptr;
}
