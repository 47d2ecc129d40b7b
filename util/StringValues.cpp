/*
 * Keeps name/value pairs flat in lines_, two entries per pair. Count halves the size. Reads and
 * SetValue check the computed line against the list, so an index outside a complete pair is
 * ignored.
 */
#include "util/StringValues.h"

void TStringValues::Add(const QString& name, const QString& value) {
    lines_.append(name);
    lines_.append(value);
}

void TStringValues::Clear() {
    lines_.clear();
}

int TStringValues::Count() const {
    return static_cast<int>(lines_.size() / 2);
}

QString TStringValues::GetName(int i) const {
    // A name without its value line does not count as a pair.
    const qsizetype line = 2 * qsizetype(i);
    return i >= 0 && line < lines_.size() - 1 ? lines_.at(line) : QString();
}

QString TStringValues::GetValue(int i) const {
    const qsizetype line = 2 * qsizetype(i) + 1;
    return i >= 0 && line < lines_.size() ? lines_.at(line) : QString();
}

void TStringValues::SetValue(int i, const QString& value) {
    const qsizetype line = 2 * qsizetype(i) + 1;
    if (i >= 0 && line < lines_.size())
        lines_[line] = value;
}
