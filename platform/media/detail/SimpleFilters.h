#pragma once

#include "platform/media/detail/GstFilter.h"

namespace media::detail {

/// "File Writer": writes the stream it receives to the file named through IFileSinkFilter2.
class FileWriterFilter : public GstFilter, public IFileSinkFilter2 {
public:
    FileWriterFilter();
    [[nodiscard]] HRESULT SetFileName(const QString& fileName) override;
    [[nodiscard]] HRESULT GetCurFile(QString& fileName) const override;
    [[nodiscard]] HRESULT SetMode(int flags) override;

protected:
    explicit FileWriterFilter(const QString& classId);
    QString fileName_;
};

/// "Dump": a writer that offers only the plain file-sink interface.
class DumpFilter : public GstFilter, public IFileSinkFilter {
public:
    DumpFilter();
    [[nodiscard]] HRESULT SetFileName(const QString& fileName) override;
    [[nodiscard]] HRESULT GetCurFile(QString& fileName) const override;

private:
    QString fileName_;
};

/// Builds a filter from a bin described in the launch syntax, its first unlinked sink and
/// source pads ghosted as "sink" and "src".
FilterPtr MakeBinFilter(const char* description, const QString& classId);

} // namespace media::detail
