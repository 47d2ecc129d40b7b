/*
 * Maps a QObject's Qt property table onto typed values in one key of the per-user store, and walks
 * that table to copy properties between objects. Each property is sorted into a PropertyKind. The
 * kind fixes how the property is stored (as a 32-bit number, text or binary) and whether it is
 * stored or copied at all. TBaseSettings loads by reading the key and converting each stored value
 * back with FromRegistry. It saves by reading the whole store, converting each property with
 * ToRegistry and writing the store back. The walker exposes objectName as "Name", and both load
 * and save skip the names TBaseSettings excludes.
 */
#include "settings/BaseSettings.h"

#include "settings/RegistryStore.h"

#include <QDebug>
#include <QLocale>
#include <QMetaProperty>

namespace {

// The walker's name for QObject's objectName property; FindProperty and PropertyName translate
// between the two in opposite directions.
const QString kNameEntry = QStringLiteral("Name");
const char kObjectName[] = "objectName";

// The meta property behind a walker name, matched without regard to case.
QMetaProperty FindProperty(const QObject* object, const QString& name) {
    // A null object yields an invalid property, which each caller here turns into "missing": kind
    // Other, an invalid QVariant or false.
    if (!object)
        return {};
    const QMetaObject* meta = object->metaObject();
    // "name", "NAME" and "Name" all reach objectName; the real name "objectName" is still found by
    // the loop below.
    if (name.compare(kNameEntry, Qt::CaseInsensitive) == 0)
        return meta->property(meta->indexOfProperty(kObjectName));
    // Linear scan in declaration order, so when two properties differ only in case, the first
    // declared one wins.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return {};
}

PropertyKind KindOf(const QMetaProperty& p) {
    if (!p.isValid())
        return PropertyKind::Other;
    // Flags are tested before enums, so a flag property becomes Set rather than Enumeration.
    if (p.isFlagType())
        return PropertyKind::Set;
    if (p.isEnumType())
        return PropertyKind::Enumeration;
    // Bool counts as Enumeration, so it is stored as 0 or 1 like an enum ordinal.
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        return PropertyKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return PropertyKind::Integer;
    case QMetaType::QChar:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return PropertyKind::Char;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        // Long and ULong go with the 64-bit kinds whatever their size on the platform, so they are
        // stored as decimal text.
        return PropertyKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return PropertyKind::Float;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // QByteArray is handled as text: it is written through QVariant::toString and read back as
        // a QString.
        return PropertyKind::String;
    case QMetaType::QStringList:
        return PropertyKind::StringList;
    default:
        return PropertyKind::Other;
    }
}

// Joins the lines into UTF-8 with CR LF after each one, including the last: {"a", "b"} becomes
// "a\r\nb\r\n", and an empty list becomes no bytes.
QByteArray StringListBytes(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

// Lines end at CR LF, CR or LF; a final line break does not start another line.
QStringList StringListFromBytes(const QByteArray& bytes) {
    QStringList lines;
    const QString text = QString::fromUtf8(bytes);
    QString current;
    // True while characters follow the last line break, so trailing text without a break still
    // becomes a line.
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            pending = false;
            // A CR directly followed by LF is one break: "a\r\nb" gives {"a", "b"}, while "a\n\nb"
            // gives {"a", "", "b"}.
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    // "a\r\nb\r\n" ends with pending false and yields {"a", "b"}, matching what StringListBytes
    // wrote; empty bytes yield an empty list.
    if (pending)
        lines.append(current);
    return lines;
}

// The stored form of a property value; nullopt for kinds that are not stored.
std::optional<RegistryValue> ToRegistry(const QMetaProperty& p, const QVariant& value) {
    switch (KindOf(p)) {
    case PropertyKind::Integer:
    case PropertyKind::Enumeration:
        // Negative ints and enum ordinals are kept as their 32-bit pattern: -1 is stored as
        // 0xFFFFFFFF and FromRegistry turns it back into -1; false and true become 0 and 1.
        return RegistryValue::FromDword(static_cast<quint32>(value.toInt()));
    case PropertyKind::Char:
        // A QChar is stored as its UTF-16 code unit; the byte-sized char types go through toInt.
        return RegistryValue::FromDword(p.metaType().id() == QMetaType::QChar
                                            ? value.toChar().unicode()
                                            : static_cast<quint32>(value.toInt()));
    case PropertyKind::Float:
        // FloatingPointShortest gives the fewest digits that read back to the same double, so 0.1
        // is stored as "0.1"; QString::number always uses '.' as the decimal point.
        return RegistryValue::FromText(
            QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest));
    case PropertyKind::String:
        return RegistryValue::FromText(value.toString());
    case PropertyKind::Int64:
        // Unsigned 64-bit values go through toULongLong, so values above the signed range keep
        // their digits instead of turning negative.
        return RegistryValue::FromText(p.metaType().id() == QMetaType::ULongLong ||
                                               p.metaType().id() == QMetaType::ULong
                                           ? QString::number(value.toULongLong())
                                           : QString::number(value.toLongLong()));
    case PropertyKind::StringList:
        return RegistryValue::FromBinary(StringListBytes(value.toStringList()));
    // Flags and unknown types yield nullopt, and SaveToRegistry then writes nothing for them.
    case PropertyKind::Set:
    case PropertyKind::Other:
        break;
    }
    return std::nullopt;
}

// The property value for a stored value, or nullopt (with @p why) when type or text do not fit.
std::optional<QVariant> FromRegistry(const QMetaProperty& p, const RegistryValue& stored,
                                     QString& why) {
    const PropertyKind kind = KindOf(p);
    // Checks the stored type against the one the kind needs and fills why on a mismatch, for
    // example a Text value found for an int property.
    auto expect = [&](RegistryValue::Type type) {
        if (stored.type == type)
            return true;
        why = QStringLiteral("stored with the wrong type");
        return false;
    };
    switch (kind) {
    case PropertyKind::Integer:
    case PropertyKind::Enumeration:
    case PropertyKind::Char: {
        if (!expect(RegistryValue::Type::Dword))
            return std::nullopt;
        // Read as signed, so a stored 0xFFFFFFFF becomes -1 for int, short and enum properties;
        // the cases below handle the types where that reading does not fit.
        const qint32 ordinal = static_cast<qint32>(stored.dword);
        // Any nonzero value counts as true.
        if (p.metaType().id() == QMetaType::Bool)
            return QVariant(ordinal != 0);
        if (p.metaType().id() == QMetaType::QChar)
            return QVariant(QChar(static_cast<char16_t>(stored.dword)));
        // uint keeps the full unsigned value, so 0xFFFFFFFF reads back as 4294967295.
        if (p.metaType().id() == QMetaType::UInt)
            return QVariant(static_cast<uint>(stored.dword));
        return QVariant(ordinal);
    }
    case PropertyKind::Float: {
        if (!expect(RegistryValue::Type::Text))
            return std::nullopt;
        bool ok = false;
        // Parsed with the C locale to match the '.' that ToRegistry writes, whatever the user's
        // locale; surrounding whitespace is ignored.
        const double v = QLocale::c().toDouble(stored.text.trimmed(), &ok);
        if (!ok) {
            why = QStringLiteral("not a number: \"%1\"").arg(stored.text);
            return std::nullopt;
        }
        return QVariant(v);
    }
    case PropertyKind::String:
        if (!expect(RegistryValue::Type::Text))
            return std::nullopt;
        return QVariant(stored.text);
    case PropertyKind::Int64: {
        if (!expect(RegistryValue::Type::Text))
            return std::nullopt;
        bool ok = false;
        QVariant v;
        // The text must parse for the signedness chosen here; otherwise ok stays false and the
        // value is skipped with a reason.
        if (p.metaType().id() == QMetaType::ULongLong || p.metaType().id() == QMetaType::ULong)
            v = QVariant(stored.text.trimmed().toULongLong(&ok));
        else
            v = QVariant(stored.text.trimmed().toLongLong(&ok));
        if (!ok) {
            why = QStringLiteral("not a 64-bit integer: \"%1\"").arg(stored.text);
            return std::nullopt;
        }
        return v;
    }
    case PropertyKind::StringList:
        if (!expect(RegistryValue::Type::Binary))
            return std::nullopt;
        return QVariant(StringListFromBytes(stored.bytes));
    case PropertyKind::Set:
    case PropertyKind::Other:
        break;
    }
    // Reached only for Set and Other; LoadFromRegistry does not report this reason.
    why = QStringLiteral("kind is not stored");
    return std::nullopt;
}

} // namespace

// A null object has no properties, so loops over it run zero times.
int PropertyCount(const QObject* object) {
    return object ? object->metaObject()->propertyCount() : 0;
}

QString PropertyName(const QObject* object, int index) {
    // Out-of-range indexes and a null object give an empty name.
    if (!object || index < 0 || index >= PropertyCount(object))
        return {};
    const QString name = QString::fromLatin1(object->metaObject()->property(index).name());
    // objectName is reported as "Name", so excluded-name checks and store value names use the
    // walker's spelling.
    return name == QLatin1String(kObjectName) ? kNameEntry : name;
}

PropertyKind PropertyKindOf(const QObject* object, const QString& name) {
    return KindOf(FindProperty(object, name));
}

QVariant PropertyValue(const QObject* object, const QString& name) {
    const QMetaProperty p = FindProperty(object, name);
    return p.isValid() ? p.read(object) : QVariant();
}

bool SetPropertyValue(QObject* object, const QString& name, const QVariant& value) {
    const QMetaProperty p = FindProperty(object, name);
    // False when the property is missing, read-only or rejects the value, for example a QVariant
    // that does not convert.
    return p.isValid() && p.isWritable() && p.write(object, value);
}

void CopyProperties(const QObject* source, QObject* destination) {
    if (!source || !destination)
        return;
    for (int i = 0; i < PropertyCount(source); ++i) {
        const QString name = PropertyName(source, i);
        // Name is never copied, so the destination keeps its own objectName.
        if (name.compare(kNameEntry, Qt::CaseInsensitive) == 0)
            continue;
        const QMetaProperty from = source->metaObject()->property(i);
        // Looked up by name rather than index, so the two objects may declare their properties in
        // different orders.
        const QMetaProperty to = FindProperty(destination, name);
        // Kinds must match, so an int property is not written into a QString property of the same
        // name; int and short still match, since both are Integer.
        if (!to.isValid() || !to.isWritable() || KindOf(from) != KindOf(to))
            continue;
        switch (KindOf(from)) {
        case PropertyKind::Integer:
        case PropertyKind::Char:
        case PropertyKind::Enumeration:
        case PropertyKind::Set:
        case PropertyKind::Float:
        case PropertyKind::String:
        case PropertyKind::StringList:
            to.write(destination, from.read(source));
            break;
        // Int64 and Other properties are left as they are in the destination.
        case PropertyKind::Int64:
        case PropertyKind::Other:
            break;
        }
    }
}

// The base class's bookkeeping properties and the walker's Name are excluded, so only subclass
// properties reach the store.
TBaseSettings::TBaseSettings(QObject* owner)
    : QObject(owner)
    , excludedNames_{QStringLiteral("RegistryKey"), QStringLiteral("AutoLoad"),
                     QStringLiteral("Name"), QStringLiteral("Tag")} {}

TBaseSettings::~TBaseSettings() {
    // When a subclass destructor has already called SaveBeforeDestruction, the flag makes this
    // call do nothing.
    SaveBeforeDestruction();
}

void TBaseSettings::SaveBeforeDestruction() {
    // The flag limits saving to once per object, whichever destructor gets here first.
    if (savedForDestruction_)
        return;
    savedForDestruction_ = true;
    if (autoLoad_)
        SaveToRegistry();
}

bool TBaseSettings::IsExcluded(const QString& name) const {
    return excludedNames_.contains(name, Qt::CaseInsensitive);
}

void TBaseSettings::Report(const QString& problem) {
    problems_.append(problem);
    // Each problem is both kept for LastProblems() and logged together with the key it concerns.
    qWarning().noquote() << "Settings" << registryKey_ << ":" << problem;
}

void TBaseSettings::LoadFromRegistry() {
    // Problems from the previous load or save are dropped even when the key is empty.
    problems_.clear();
    if (registryKey_.isEmpty())
        return;
    RegistryStore store;
    QString error;
    // An unreadable store aborts the load, and every property keeps its current value.
    if (!store.Load(&error)) {
        Report(error);
        return;
    }
    // Malformed lines do not stop the load; only their count is reported.
    if (store.SkippedLineCount() > 0)
        Report(QStringLiteral("%1 unreadable line(s) in %2 skipped")
                   .arg(store.SkippedLineCount())
                   .arg(store.FilePath()));
    // HasKey is also true when only subkeys exist, and then nothing is created; otherwise the
    // empty key is written out at once.
    if (!store.HasKey(registryKey_)) {
        store.CreateKey(registryKey_);
        if (!store.Save(&error))
            Report(error);
    }
    for (int i = 0; i < PropertyCount(this); ++i) {
        const QString name = PropertyName(this, i);
        if (IsExcluded(name))
            continue;
        const std::optional<RegistryValue> stored = store.Value(registryKey_, name);
        // A value missing from the key leaves the property at its current value, without a report.
        if (!stored)
            continue;
        const QMetaProperty p = metaObject()->property(i);
        QString why;
        const std::optional<QVariant> value = FromRegistry(p, *stored, why);
        if (!value) {
            // Set and Other are never stored, so a value found for them is dropped without a
            // report.
            if (KindOf(p) != PropertyKind::Set && KindOf(p) != PropertyKind::Other)
                Report(QStringLiteral("value %1 skipped: %2").arg(name, why));
            continue;
        }
        // Read-only properties and rejected values are reported rather than silently skipped.
        if (!p.isWritable() || !p.write(this, *value))
            Report(QStringLiteral("value %1 could not be set").arg(name));
    }
}

void TBaseSettings::SaveToRegistry() {
    problems_.clear();
    if (registryKey_.isEmpty())
        return;
    RegistryStore store;
    QString error;
    // Other keys share the file; when it cannot be read, writing would lose them.
    if (!store.Load(&error)) {
        Report(error + QStringLiteral("; nothing saved"));
        return;
    }
    // Creates the key even when no property is storable, so the key exists after a save.
    store.CreateKey(registryKey_);
    for (int i = 0; i < PropertyCount(this); ++i) {
        const QString name = PropertyName(this, i);
        if (IsExcluded(name))
            continue;
        const QMetaProperty p = metaObject()->property(i);
        // Values in the key that no property writes stay as they were; only matching names are
        // replaced.
        if (const std::optional<RegistryValue> value = ToRegistry(p, p.read(this)))
            store.SetValue(registryKey_, name, *value);
    }
    // A failed save leaves the previous file in place, since RegistryStore::Save discards its
    // temporary file.
    if (!store.Save(&error))
        Report(error);
}

void TBaseSettings::Loaded() {
    if (autoLoad_)
        LoadFromRegistry();
}

bool TBaseSettings::Assign(const QObject* source, QString* error) {
    // inherits() is true for this exact class and for its subclasses, so a plain TBaseSettings
    // cannot be assigned to a subclass instance.
    if (source && source->metaObject()->inherits(metaObject())) {
        CopyProperties(source, this);
        return true;
    }
    // A null source is named "nil" in the message.
    if (error)
        *error = QStringLiteral("Cannot assign a %1 to a %2")
                     .arg(source ? QString::fromLatin1(source->metaObject()->className())
                                 : QStringLiteral("nil"),
                          QString::fromLatin1(metaObject()->className()));
    return false;
}
