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

BlockTextWriter::BlockTextWriter(const QString& fileName, const TextEncoding& encoding, bool withMark)
    : m_file(fileName), m_encoding(encoding)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
    if (m_file.isOpen())
        m_file.close();
}

void BlockTextWriter::write(QStringView text)
{
    if (text.isEmpty())
        return;
    m_error = WriteAll(m_file, m_encoding.encode(text));
    if (m_error != 0)
        fail();
}

void BlockTextWriter::close()
{
    if (!m_file.isOpen())
        return;
    const bool ok = m_file.flush();
    m_file.close();
    if (!ok || m_file.error() != QFileDevice::NoError) {
        m_error = -1;
        fail();
    }
}

void BlockTextWriter::fail()
{
    const QString name = m_file.fileName();
    const QString cause = WriteErrorText(m_error, m_file);
    if (m_file.isOpen())
        m_file.close();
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
