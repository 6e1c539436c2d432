#include "platform/dropped_errors.h"

#include <QMutex>
#include <cstdio>
#include <exception>

namespace qv {

namespace {
QMutex g_mutex;
QStringList& List()
{
    static QStringList list;
    return list;
}
} // namespace

void DropError(const char* where, const QString& message)
{
    const QString line = QString::fromUtf8(where) + QStringLiteral(": ") + message;
    {
        QMutexLocker lock(&g_mutex);
        List() << line;
    }
    std::fprintf(stderr, "qorvel: dropped error: %s\n", line.toUtf8().constData());
}

void DropError(const char* where, const std::exception& e)
{
    DropError(where, QString::fromUtf8(e.what()));
}

QStringList DroppedErrors()
{
    QMutexLocker lock(&g_mutex);
    return List();
}

void ClearDroppedErrors()
{
    QMutexLocker lock(&g_mutex);
    List().clear();
}

} // namespace qv
