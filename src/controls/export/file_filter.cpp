#include "controls/export/file_filter.h"

#include <QStringList>

namespace qv {

QString QtFileFilter(const QString& filter)
{
    if (!filter.contains(QLatin1Char('|')))
        return filter;
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2)
        if (!parts.at(i).isEmpty())
            out << parts.at(i);
    return out.join(QStringLiteral(";;"));
}

} // namespace qv
