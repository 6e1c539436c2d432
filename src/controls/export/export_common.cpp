#include "controls/export/export_common.h"

#include "platform/db/dataset.h"
#include "platform/exceptions.h"
#include "platform/file_write.h"

#include <QFileInfo>

namespace qv::exporting {

QList<db::Field*> VisibleFields(const db::DataSet& ds)
{
    QList<db::Field*> out;
    for (db::Field* f : ds.Fields())
        if (f->Visible())
            out.append(f);
    return out;
}

void WithControlsDisabled(db::DataSet& ds, const std::function<void()>& body)
{
    // The walk over every record ends where the user was, not on the last record.
    const QByteArray at = ds.GetBookmark();
    const auto back = [&ds, &at] {
        if (!at.isEmpty() && ds.BookmarkValid(at))
            ds.GotoBookmark(at);
        ds.EnableControls();
    };
    ds.DisableControls();
    try {
        body();
    } catch (...) {
        back();
        throw;
    }
    back();
}

qint64 FetchAllRecords(db::DataSet& ds)
{
    ds.Last();
    ds.First();
    return ds.RecordCount();
}

QStringList FieldHeadings(const QList<db::Field*>& fields, TTitleMode mode,
                          const QHash<QString, QString>& comments)
{
    QStringList out;
    if (mode == tmNone)
        return out;
    out.reserve(fields.size());
    for (const db::Field* f : fields) {
        QString h;
        if (mode == tmComment)
            h = comments.value(f->FieldName());
        out.append(h.isEmpty() ? f->DisplayName() : h);
    }
    return out;
}

UnheldMode UnheldModeOf(UnheldAnswer answer)
{
    switch (answer) {
    case UnheldAnswer::Utf8: return UnheldMode::Utf8;
    case UnheldAnswer::Replace: return UnheldMode::Replace;
    case UnheldAnswer::Cancel: break;
    }
    return UnheldMode::Stop;
}

std::optional<UnheldCharacter> FindUnheldInRecords(db::DataSet& ds, const QList<db::Field*>& fields,
                                                   const QStringList& headings, qint64 firstRow,
                                                   const TextEncoding& encoding)
{
    for (qsizetype i = 0; i < headings.size() && i < fields.size(); ++i) {
        const qsizetype pos = encoding.firstUnheld(headings.at(i));
        if (pos >= 0)
            return UnheldCharacter{CharacterAt(headings.at(i), pos),
                                   QStringLiteral("見出しの %1 列").arg(fields.at(i)->DisplayName())};
    }
    QString value;
    for (qint64 row = firstRow; !ds.Eof(); ++row, ds.Next()) {
        for (db::Field* f : fields) {
            value.resize(0);
            f->AppendAsString(value);
            const qsizetype pos = encoding.firstUnheld(value);
            if (pos >= 0)
                return UnheldCharacter{CharacterAt(value, pos),
                                       QStringLiteral("%1 行目の %2 列").arg(row).arg(f->DisplayName())};
        }
    }
    return std::nullopt;
}

BlockTextWriter::BlockTextWriter(const QString& fileName, const TextEncoding& encoding, bool withMark)
    : m_file(fileName), m_encoding(encoding)
{
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_error = -1; // the file's own text tells why
        fail();
    }
    if (withMark)
        m_error = WriteAll(m_file, encoding.preamble());
    if (m_error != 0)
        fail();
}

BlockTextWriter::~BlockTextWriter()
{
    // Not closed: the temporary file goes, the target stays as it was.
    if (m_file.isOpen())
        m_file.cancelWriting();
}

qsizetype BlockTextWriter::write(QStringView text, bool stopAtUnheld)
{
    if (text.isEmpty())
        return -1;
    qsizetype unheld = -1;
    const QByteArray bytes = stopAtUnheld ? m_encoding.encode(text, &unheld) : m_encoding.encode(text);
    if (unheld >= 0)
        return unheld;
    m_error = WriteAll(m_file, bytes);
    if (m_error != 0)
        fail();
    return -1;
}

void BlockTextWriter::close()
{
    if (!m_file.isOpen())
        return;
    if (!m_file.commit()) {
        m_error = -1;
        fail();
    }
}

void BlockTextWriter::fail()
{
    const QString name = m_file.fileName();
    const QString cause = WriteErrorText(m_error, m_file);
    if (m_file.isOpen())
        m_file.cancelWriting();
    throw Exception(failureMessage(name) + (cause.isEmpty() ? QString() : QStringLiteral("\r\n") + cause));
}

QString BlockTextWriter::failureMessage(const QString& fileName)
{
    return QFileInfo(fileName).fileName()
           + QStringLiteral(" の保存に失敗しました。次のいずれかの理由が考えられます。\r\n"
                            "・ファイル名またはパスが存在しません。\r\n"
                            "・ファイルが他のプログラムによって使用されています。\r\n"
                            "・権限が不足しています。");
}

} // namespace qv::exporting
