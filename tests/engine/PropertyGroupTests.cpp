#include "engine/ConversionRun.h"
#include "engine/KXVideoEdit.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Everything of a run's copy that the published properties can reach.
struct Copied {
    engine::OutputProperties output;
    engine::ChainSettings chain;
    TKXWMVSettings wmv;
    TDSScreenSettings screen;
    quint8 renderer = 0;
    bool operator==(const Copied&) const = default;
};

Copied CopyOfRun(TKXVideoEdit& e) {
    const engine::RunSettings s = e.PrepareRunSettings();
    return {s, s.chain, s.wmv.properties, *s.screen, s.screen->Renderer};
}

// A value of the property's type other than `current`.
QVariant OtherValue(const QMetaProperty& p, const QVariant& current) {
    if (p.isEnumType()) {
        const QMetaEnum en = p.enumerator();
        const int now = current.toInt();
        for (int i = 0; i < en.keyCount(); ++i)
            if (en.value(i) != now)
                return en.value(i);
        return {};
    }
    switch (current.typeId()) {
    case QMetaType::Bool:
        return !current.toBool();
    case QMetaType::Int:
        return current.toInt() + 3;
    case QMetaType::UInt:
        return QVariant::fromValue<quint32>(current.toUInt() + 3);
    case QMetaType::UChar:
        return QVariant::fromValue<quint8>(quint8(current.toUInt() + 3));
    case QMetaType::Double:
        return current.toDouble() + 0.25;
    case QMetaType::QString:
        return current.toString() + "x";
    default:
        return {};
    }
}

// Each published property that a run depends on reaches the run's copy: set to a value other
// than its default, the copy a run takes differs from the copy of an untouched engine. A
// property added without a place in a group the run copies fails here.
TEST(EngineProperties, EveryWritablePropertyReachesTheRunsCopy) {
    TKXVideoEdit untouched;
    const Copied defaults = CopyOfRun(untouched);
    const QMetaObject* mo = untouched.metaObject();
    int walked = 0;
    for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        if (!p.isWritable())
            continue;
        const QByteArray name = p.name();
        // How the panel paints its background picture: no run is involved.
        if (name == "Background_Image_DrawMode")
            continue;
        SCOPED_TRACE(name.toStdString());
        TKXVideoEdit e;
        const QVariant before = p.read(&e);
        const QVariant other = OtherValue(p, before);
        ASSERT_TRUE(other.isValid()) << "no other value for type " << before.typeName();
        ASSERT_TRUE(p.write(&e, other));
        ASSERT_NE(p.read(&e), before) << "the property did not take the new value";
        EXPECT_FALSE(CopyOfRun(e) == defaults) << "a run does not see the new value";
        ++walked;
    }
    EXPECT_GT(walked, 100);
}

// The groups are the properties: what a property reads is what the run's copy holds.
TEST(EngineProperties, RunCopyHoldsThePropertyValues) {
    TKXVideoEdit e;
    e.setOutput_File_Name("/tmp/out.avi");
    e.setAudio_LAME_Channels_Mode(kx::CH_Mono);
    e.setWMV_Custom_Video_TVSystem(kx::KX_TS_NTSC);
    e.setScreen_Zoom_Ratio(150);
    e.setCustom_Output_Mux_Filter_Name("Matroska Mux");
    const engine::RunSettings s = e.PrepareRunSettings();
    EXPECT_EQ(s.outputFileName, "/tmp/out.avi");
    EXPECT_EQ(s.chain.lame.Audio_LAME_Channels_Mode, int(kx::CH_Mono));
    EXPECT_EQ(s.wmv.properties.WMV_Custom_Video_TVSystem, quint8(kx::KX_TS_NTSC));
    EXPECT_EQ(s.screen->ZoomRatio, 150);
    EXPECT_EQ(s.chain.customMuxName, "Matroska Mux");
    EXPECT_EQ(s.chain.videoCodec, e.Video_Codec());
}

} // namespace
