/*
 * Defines the preset name tables for the equalizer and the reverb, and the life cycle of the
 * TKXDSP filter. The constructor copies the equalizer names into EqualizerPresets. CreateFilter
 * makes the DSP filter, QueryDSP fetches its control interface, and ApplyEffects passes
 * EffectItems to that interface in order. ReleaseFilter and ClearEffects both drop the interface
 * pointer, and only ClearEffects also forgets the items.
 */
#include "filters/ed_audio_effects.h"

const std::array<const char*, media::kEqualizerPresetCount> kEqualizerPresetNames = {
    "(Default)",   "Classical", "Club",       "Dance", "Full Bass", "Full Bass & Treble",
    "Full Treble", "Labtop",    "Large Hall", "Live",  "Loudness",  "Party",
    "Pop",         "Reggae",    "Rock",       "Ska",   "Soft",      "Soft Rock",
    "Techno"};

const std::array<const char*, media::kReverbPresetCount> kReverbPresetNames = {
    "Alley",     "Arena",       "Auditorium", "Bathroom",      "CarpetedHallway", "Cave",
    "City",      "ConcertHall", "Default",    "Forrest",       "Generic",         "Hallway",
    "Hangar",    "LargeHall",   "LargeRoom",  "LivingRoom",    "MediumHall",      "MediumRoom",
    "Mountains", "PaddedCell",  "ParkingLot", "Plane",         "Plate",           "Quarry",
    "Room",      "SewerPipe",   "SmallRoom",  "StoneCorridor", "StoneRoom",       "UnderWater",
    "None"};

TKXDSP::TKXDSP() {
    FilterName = QStringLiteral("Audio Effects");
    for (const char* name : kEqualizerPresetNames)
        EqualizerPresets << QString::fromLatin1(name);
}

bool TKXDSP::CreateFilter() {
    return CreateFromCLSID(media::EffectsClsid::AudioDsp);
}

bool TKXDSP::QueryDSP() {
    // DSPReady is cleared before the query, so a failed query leaves it false while LastResult
    // keeps the failing code for the caller.
    DSPReady = false;
    LastResult = QueryFilterInterface(DSP);
    DSPReady = media::Succeeded(LastResult);
    return DSPReady;
}

bool TKXDSP::ApplyEffects() {
    if (!DSP)
        return false;
    for (const media::AudioEffect& effect : EffectItems) {
        LastResult = DSP->AddEffect(effect);
        if (media::Failed(LastResult))
            return false;
    }
    return true;
}

void TKXDSP::ClearEffects() {
    EffectItems.clear();
    DSPReady = false;
    DSP = nullptr;
}

void TKXDSP::ReleaseFilter() {
    // The borrowed interface is dropped before the base releases the filter it came from, while
    // EffectItems stay for the next run.
    DSP = nullptr;
    DSPReady = false;
    TDSBaseFilter::ReleaseFilter();
}
