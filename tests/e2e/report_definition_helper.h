#pragma once
// An object-list report definition written where the program reads its definitions, for as
// long as the test needs it.
#include "tables/report_definition.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace qvtest {

class ReportDefinitionOnDisk {
public:
    // name: the definition's name; bodies: its <BODY …/> cells (the rows of the object list).
    ReportDefinitionOnDisk(const QString& name, const QString& bodies) : m_file(qv::report::ReportDefinitionFile(name))
    {
        m_written = QDir().mkpath(QFileInfo(m_file).absolutePath()) && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    && m_file.write("<?xml version=\"1.0\"?><QVDOC QVDOC-VERSION=\"2\"><XLSDEF XLSFILE=\"\" BODYTOP=\"4\" "
                                    "BODYCOUNT=\"5\" OUTPUTTYPE=\"0\" TYPE=\"OBJECT\">"
                                    + bodies.toUtf8() + "</XLSDEF></QVDOC>")
                           > 0;
        m_file.close();
    }
    ~ReportDefinitionOnDisk() { m_file.remove(); }
    ReportDefinitionOnDisk(const ReportDefinitionOnDisk&) = delete;
    ReportDefinitionOnDisk& operator=(const ReportDefinitionOnDisk&) = delete;

    bool written() const { return m_written; }

private:
    QFile m_file;
    bool m_written = false;
};

} // namespace qvtest
