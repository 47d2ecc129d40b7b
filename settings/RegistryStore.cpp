/*
 * Keeps a per-user settings file in memory as an ordered list of keys, each holding named values
 * that are a 32-bit number, text or bytes. Load clears the model and parses the whole file,
 * skipping and counting malformed lines. Callers then read and change values, and Save serializes
 * the whole model and atomically replaces the file. Key paths and value names are compared without
 * regard to case, and key paths lose their leading and trailing backslashes. The file has a
 * comment header; for each key there is a "[path]" line followed by lines made of a quoted name,
 * "=" and the typed data.
 */
#include "settings/RegistryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

RegistryValue RegistryValue::FromDword(quint32 value) {
    RegistryValue v;
    v.type = Type::Dword;
    v.dword = value;
    return v;
}

RegistryValue RegistryValue::FromText(const QString& value) {
    RegistryValue v;
    v.type = Type::Text;
    v.text = value;
    return v;
}

RegistryValue RegistryValue::FromBinary(const QByteArray& value) {
    RegistryValue v;
    v.type = Type::Binary;
    v.bytes = value;
    return v;
}

// Only the member matching the type is compared, so leftover data in the other members never makes
// two values differ.
bool RegistryValue::operator==(const RegistryValue& other) const {
    if (type != other.type)
        return false;
    switch (type) {
    case Type::Dword:
        return dword == other.dword;
    case Type::Text:
        return text == other.text;
    case Type::Binary:
        return bytes == other.bytes;
    }
    return false;
}

namespace {

// Lines starting with ';' are skipped by Parse, and Serialize writes this header anew each time.
const char kHeader[] = "; Reelvane per-user settings store. One line per key or value.\n";

QString NormalizedKey(const QString& key) {
    qsizetype begin = 0;
    qsizetype end = key.size();
    while (begin < end && key.at(begin) == QLatin1Char('\\'))
        ++begin;
    while (end > begin && key.at(end - 1) == QLatin1Char('\\'))
        --end;
    return key.mid(begin, end - begin);
}

// Key paths are written unquoted on their header line.
bool IsUsableKey(const QString& key) {
    // A path made only of backslashes normalizes to empty and is refused.
    if (NormalizedKey(key).isEmpty())
        return false;
    // A control character such as a newline would split the header line, since Serialize writes
    // paths unquoted.
    for (const QChar c : key) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void AppendQuoted(QByteArray& out, const QString& text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Works on UTF-8 bytes, so non-ASCII characters pass through as raw multi-byte sequences; a"b
    // followed by a newline is written as "a\"b\x0a".
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // Lowercase hex padded to two digits: 0x09 becomes \x09, and 0x7F becomes \x7f.
            out += QByteArray::number(c, 16).rightJustified(2, '0');
        } else {
            out += ch;
        }
    }
    out += '"';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[pos]; on success pos is just past the closing quote.
std::optional<QString> ReadQuoted(const QByteArray& line, qsizetype& pos) {
    // The caller's pos is left unchanged on every failure.
    if (pos >= line.size() || line.at(pos) != '"')
        return std::nullopt;
    QByteArray utf8;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const char c = line.at(i);
        if (c == '"') {
            pos = i + 1;
            return QString::fromUtf8(utf8);
        }
        if (c != '\\') {
            utf8 += c;
            continue;
        }
        // A backslash as the last byte cannot start an escape, so the text is rejected.
        if (++i >= line.size())
            return std::nullopt;
        const char e = line.at(i);
        // Only \\, \" and \xHH are accepted; \x needs two hex digits of either case, so \x4 or \n
        // reject the text.
        if (e == '\\' || e == '"') {
            utf8 += e;
        } else if (e == 'x' && i + 2 < line.size() && HexDigit(line.at(i + 1)) >= 0 &&
                   HexDigit(line.at(i + 2)) >= 0) {
            // Each \xHH rebuilds one byte; the bytes are decoded as UTF-8 only once the closing
            // quote is found.
            utf8 += static_cast<char>(HexDigit(line.at(i + 1)) * 16 + HexDigit(line.at(i + 2)));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt; // no closing quote: a cut-off line
}

std::optional<QByteArray> ReadHex(const QByteArray& hex) {
    // An odd digit count cannot form whole bytes.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(hex.size() / 2);
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex.at(i));
        const int lo = HexDigit(hex.at(i + 1));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

// "dword:" 8 hex digits, "sz:" a quoted text, "hex:" byte count ":" hex digits. Anything short
// of the full form (a line cut off by a crash or an edit) is rejected.
std::optional<RegistryValue> ReadValueData(const QByteArray& data) {
    if (data.startsWith("dword:")) {
        // Exactly 8 digits, as Serialize writes them: "dword:0000002a" gives 42, while "dword:2a"
        // is taken as cut off.
        const QByteArray digits = data.mid(6);
        if (digits.size() != 8)
            return std::nullopt;
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        return RegistryValue::FromDword(value);
    }
    if (data.startsWith("sz:")) {
        const QByteArray quoted = data.mid(3);
        qsizetype pos = 0;
        const std::optional<QString> text = ReadQuoted(quoted, pos);
        // Text after the closing quote also fails, so a line holding two quoted texts is not
        // half-read.
        if (!text || pos != quoted.size())
            return std::nullopt;
        return RegistryValue::FromText(*text);
    }
    if (data.startsWith("hex:")) {
        const QByteArray rest = data.mid(4);
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0)
            return std::nullopt;
        bool ok = false;
        const qlonglong count = rest.left(colon).toLongLong(&ok);
        const QByteArray hex = rest.mid(colon + 1);
        // The count must match the digits: "hex:2:0d0a" gives two bytes, and "hex:2:0d" is
        // rejected as cut off.
        if (!ok || count < 0 || hex.size() != 2 * count)
            return std::nullopt;
        const std::optional<QByteArray> bytes = ReadHex(hex);
        if (!bytes)
            return std::nullopt;
        return RegistryValue::FromBinary(*bytes);
    }
    return std::nullopt;
}

} // namespace

QString RegistryStore::DefaultFilePath() {
    // The per-user generic configuration folder; nothing is created here, since Save creates
    // missing folders.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Quenza/Reelvane.registry");
}

RegistryStore::RegistryStore(QString filePath)
    : filePath_(std::move(filePath)) {}

bool RegistryStore::Load(QString* error) {
    // The model is cleared first, so a failed load leaves an empty store rather than the keys of
    // an earlier load.
    keys_.clear();
    skippedLines_ = 0;
    QFile file(filePath_);
    // A missing file counts as success with no keys.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    Parse(file.readAll());
    // readAll can fail midway; then the partly parsed keys remain, but false is returned.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    return true;
}

void RegistryStore::Parse(const QByteArray& data) {
    Key* current = nullptr;
    // Splitting on LF and chopping one trailing CR accepts both LF and CR LF files.
    const QList<QByteArray> lines = data.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // Reset first, so values after a malformed header are skipped instead of landing in
            // the previous key.
            current = nullptr;
            // "[]" and lines not ending in ']' are malformed; a path made only of backslashes is
            // caught below.
            if (line.size() < 3 || !line.endsWith(']')) {
                ++skippedLines_;
                continue;
            }
            const QString path = NormalizedKey(QString::fromUtf8(line.mid(1, line.size() - 2)));
            if (path.isEmpty()) {
                ++skippedLines_;
                continue;
            }
            // A repeated header reopens the existing key and merges its values; the pointer is
            // used only until the next header resets it, before any other key is added.
            current = &EnsureKey(path);
            continue;
        }
        qsizetype pos = 0;
        const std::optional<QString> name = ReadQuoted(line, pos);
        // A value line needs an open key, a complete quoted name and '=' directly after it, with
        // no spaces.
        if (!current || !name || pos >= line.size() || line.at(pos) != '=') {
            ++skippedLines_;
            continue;
        }
        const std::optional<RegistryValue> value = ReadValueData(line.mid(pos + 1));
        if (!value) {
            ++skippedLines_;
            continue;
        }
        // A repeated name overwrites the earlier value in place: the later line wins, and the
        // first line's name spelling and position stay.
        bool replaced = false;
        for (NamedValue& existing : current->values) {
            if (SameName(existing.name, *name)) {
                existing.value = *value;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->values.append({*name, *value});
    }
}

QByteArray RegistryStore::Serialize() const {
    QByteArray out(kHeader);
    for (const Key& key : keys_) {
        out += '[';
        // The path goes out as stored, already normalized, so Parse reads it back unchanged.
        out += key.path.toUtf8();
        out += "]\n";
        for (const NamedValue& v : key.values) {
            AppendQuoted(out, v.name);
            out += '=';
            switch (v.value.type) {
            case RegistryValue::Type::Dword:
                out += "dword:";
                // Always 8 lowercase hex digits, for example 255 becomes dword:000000ff, the only
                // form ReadValueData accepts.
                out += QByteArray::number(v.value.dword, 16).rightJustified(8, '0');
                break;
            case RegistryValue::Type::Text:
                out += "sz:";
                AppendQuoted(out, v.value.text);
                break;
            case RegistryValue::Type::Binary:
                out += "hex:";
                // The decimal byte count lets ReadValueData detect a cut-short line: the bytes CR
                // LF become hex:2:0d0a.
                out += QByteArray::number(v.value.bytes.size());
                out += ':';
                out += v.value.bytes.toHex();
                break;
            }
            out += '\n';
        }
    }
    return out;
}

bool RegistryStore::Save(QString* error) const {
    const QFileInfo info(filePath_);
    QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        // Only a newly created folder is restricted to its owner; an existing folder's mode is
        // left alone.
        if (!folder.mkpath(QStringLiteral("."))) {
            if (error)
                *error = QStringLiteral("Cannot create folder %1").arg(folder.path());
            return false;
        }
        QFile::setPermissions(folder.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QSaveFile file(filePath_);
    // Without the fallback, a failure to create the temporary file is an error instead of a
    // direct, non-atomic overwrite of the store.
    file.setDirectWriteFallback(false);
    // Unbuffered, so a failing write (disk full, size limit) is seen here; a buffered write
    // error surfacing only at commit() is not reliably reported and would replace the old file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    // The temporary file gets the final mode before any value reaches it.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray data = Serialize();
    if (file.write(data) != data.size() || file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(filePath_, file.errorString());
        file.cancelWriting(); // the temporary file is discarded, the old store stays
        return false;
    }
    // commit() replaces the old file with the temporary one as a whole.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(filePath_, file.errorString());
        return false;
    }
    return true;
}

const RegistryStore::Key* RegistryStore::FindKey(const QString& path) const {
    // Matching uses the normalized path, so \A\B finds the key A\B in any case.
    const QString wanted = NormalizedKey(path);
    for (const Key& key : keys_) {
        if (SameName(key.path, wanted))
            return &key;
    }
    return nullptr;
}

RegistryStore::Key& RegistryStore::EnsureKey(const QString& path) {
    const QString wanted = NormalizedKey(path);
    for (Key& key : keys_) {
        if (SameName(key.path, wanted))
            return key;
    }
    // The returned reference points into keys_, so callers use it before another key is appended.
    keys_.append({wanted, {}});
    return keys_.last();
}

bool RegistryStore::HasKey(const QString& key) const {
    const QString wanted = NormalizedKey(key);
    // Also true when only subkeys exist: A matches A\B but not AB, because of the trailing
    // backslash.
    const QString below = wanted + QLatin1Char('\\');
    for (const Key& k : keys_) {
        if (SameName(k.path, wanted) || k.path.startsWith(below, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void RegistryStore::CreateKey(const QString& key) {
    // An unusable path is ignored without an error.
    if (IsUsableKey(key))
        EnsureKey(key);
}

std::optional<RegistryValue> RegistryStore::Value(const QString& key, const QString& name) const {
    const Key* k = FindKey(key);
    if (!k)
        return std::nullopt;
    // A missing key and a missing name both give nullopt.
    for (const NamedValue& v : k->values) {
        if (SameName(v.name, name))
            return v.value;
    }
    return std::nullopt;
}

void RegistryStore::SetValue(const QString& key, const QString& name, const RegistryValue& value) {
    // Values for unusable paths are dropped silently, as in CreateKey.
    if (!IsUsableKey(key))
        return;
    Key& k = EnsureKey(key);
    // An existing value keeps its first-seen name spelling; only the value changes.
    for (NamedValue& v : k.values) {
        if (SameName(v.name, name)) {
            v.value = value;
            return;
        }
    }
    k.values.append({name, value});
}

QStringList RegistryStore::ValueNames(const QString& key) const {
    QStringList names;
    if (const Key* k = FindKey(key)) {
        // Names come in file and insertion order; a missing key gives an empty list.
        for (const NamedValue& v : k->values)
            names.append(v.name);
    }
    return names;
}
