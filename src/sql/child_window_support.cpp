/*
 * Stores and restores a form's width and height under a settings key named by the caller, and
 * picks the local file paths out of drag and drop events.
 */
#include "sql/child_window_support.h"

#include "services/qvform.h"
#include "platform/registry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace qv {

bool ReadWindowSize(TqvForm& form, TqvRegistry& reg, const QString& key)
{
    if (!reg.OpenKeyReadOnly(key))
        return false;
    form.resize(reg.GetInteger(QStringLiteral("Width"), form.width()),
                reg.GetInteger(QStringLiteral("Height"), form.height()));
    return true;
}

bool WriteWindowSize(const TqvForm& form, TqvRegistry& reg, const QString& key)
{
    if (!reg.OpenKey(key, true))
        return false;
    // Skipping the write leaves the earlier values in place, so a window closed while maximized
    // comes back at its last normal size.
    if (form.isNormalState()) {
        reg.WriteInteger(QStringLiteral("Width"), form.width());
        reg.WriteInteger(QStringLiteral("Height"), form.height());
    }
    return true;
}

void AcceptFileDrag(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

QStringList DroppedFiles(const QDropEvent* e, qsizetype maxLength)
{
    QStringList files;
    // The limit is inclusive: with maxLength 10 a path of 10 characters stays.
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile() && (maxLength < 0 || url.toLocalFile().size() <= maxLength))
            files << url.toLocalFile();
    return files;
}

} // namespace qv
