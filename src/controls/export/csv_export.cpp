#include "controls/export/csv_export.h"

#include "platform/db/dataset.h"
#include "platform/exceptions.h"


namespace qv::exporting {

namespace {

// Records per written block, and the characters after which a block is written early (wide
// records).
constexpr qint64 kBlockRecords = 65536;
constexpr qsizetype kBlockChars = qsizetype(1) << 22;
constexpr qint64 kProgressStep = 1024;

} // namespace

void AppendCsvEnclosed(QString& out, QStringView text)
{
    out += QLatin1Char('"');
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('"')) {
            out += text.mid(from, i - from + 1);
            out += QLatin1Char('"');
            from = i + 1;
        }
    }
    out += text.mid(from);
    out += QLatin1Char('"');
}

void EncloseCsvTail(QString& out, qsizetype from)
{
    const QStringView tail = QStringView(out).mid(from);
    const qsizetype quotes = tail.count(QLatin1Char('"'));
    const qsizetype oldSize = out.size();
    out.resize(oldSize + quotes + 2);
    QChar* p = out.data();
    // From the end backwards: each unit moves right by the quotes before it, plus the opening one.
    qsizetype w = out.size() - 1;
    p[w--] = QLatin1Char('"');
    for (qsizetype r = oldSize - 1; r >= from; --r) {
        p[w--] = p[r];
        if (p[r] == QLatin1Char('"'))
            p[w--] = QLatin1Char('"');
    }
    p[w] = QLatin1Char('"');
}

QString CsvEnclose(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    AppendCsvEnclosed(out, text);
    return out;
}

bool CsvNeedsQuotes(QStringView value)
{
    // The one character class: comma, double quote, the ASCII white space (tab, LF, VT, FF,
    // CR, blank) and U+3000; tested per UTF-16 unit, so a lone surrogate is an ordinary unit.
    for (const QChar ch : value) {
        const char16_t c = ch.unicode();
        if (c > u',') { // letters, digits and most symbols: one comparison
            if (c == 0x3000)
                return true;
            continue;
        }
        if (c == u',' || c == u'"' || c == 0x20 || (c >= 0x09 && c <= 0x0D))
            return true;
    }
    return false;
}

bool IsCsvCharacterType(db::FieldType t)
{
    using db::FieldType;
    switch (t) {
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::FixedChar:
    case FieldType::FixedWideChar:
    case FieldType::Memo:
    case FieldType::WideMemo:
    case FieldType::Guid:
        return true;
    default:
        return false;
    }
}

bool IsCsvEmptyType(db::FieldType t)
{
    return t == db::FieldType::Bytes || t == db::FieldType::Blob;
}

ExportOutcome ExportCsv(db::DataSet& ds, const QString& fileName, const CsvOptions& options,
                        const QStringList& headings, const StopCheck& stop, const ProgressFn& progress)
{
    ExportOutcome outcome;
    const QList<db::Field*> fields = VisibleFields(ds);
    const QString lineEnd = options.lineBreak == 1 ? QStringLiteral("\n") : QStringLiteral("\r\n");
    const bool utf8 = options.unheld == UnheldMode::Utf8;
    const TextEncoding& encoding = utf8 ? TextEncoding::get(TextEncoding::Utf8) : TextEncoding::fromOption(options.encoding);
    // UTF-16 files carry their mark; a UTF-8 CSV file starts with its first character, unless
    // it is written in UTF-8 in place of a code page that could not hold the result.
    const bool mark = utf8 || encoding.kind() == TextEncoding::Utf16LE || encoding.kind() == TextEncoding::Utf16BE;
    const bool stopAtUnheld = options.unheld == UnheldMode::Stop;

    CsvQuoteRule rule;
    struct Col {
        db::Field* field;
        bool empty;
        bool enclose;  // always enclosed
        bool test;     // enclosed when the rule says so
    };
    std::vector<Col> cols;
    for (db::Field* f : fields) {
        const db::FieldType t = f->DataType();
        cols.push_back({f, IsCsvEmptyType(t), options.quotation == 0 || (options.quotation == 1 && IsCsvCharacterType(t)),
                        options.quotation == 2});
    }

    // One buffer for every block: emptied, not freed, after each write.
    QString buffer;
    buffer.reserve(kBlockChars + 4096);
    if (!headings.isEmpty()) {
        for (qsizetype i = 0; i < headings.size(); ++i) {
            if (i > 0)
                buffer += QLatin1Char(',');
            AppendCsvEnclosed(buffer, headings.at(i));
        }
        buffer += lineEnd;
    }

    WithControlsDisabled(ds, [&] {
        BlockTextWriter writer(fileName, encoding, mark);
        outcome.total = FetchAllRecords(ds);
        if (progress)
            progress(0, outcome.total);
        qint64 n = 0;
        // Where the block being gathered starts: a character the encoding cannot hold is looked
        // for there, field by field, to name its row and column.
        qint64 blockRow = 0;
        QByteArray blockAt = ds.GetBookmark();
        // Walked by hand: the shown result stays open and is put back (ForEachRow would close it).
        for (;;) {
            const bool atEnd = ds.Eof();
            const bool esc = !atEnd && stop && stop();
            if (n % kBlockRecords == 0 || atEnd || esc || buffer.size() >= kBlockChars) {
                if (writer.write(buffer, stopAtUnheld) >= 0) {
                    if (!blockAt.isEmpty())
                        ds.GotoBookmark(blockAt);
                    else
                        ds.First();
                    const auto found = FindUnheldInRecords(ds, fields, blockRow == 0 ? headings : QStringList(),
                                                           blockRow + 1, encoding);
                    throw UnheldText(found.value_or(UnheldCharacter{QStringLiteral("?"), QStringLiteral("%1 行目以降").arg(blockRow + 1)}),
                                     encoding);
                }
                buffer.resize(0);
                blockRow = n;
                blockAt = atEnd ? QByteArray() : ds.GetBookmark();
                if (atEnd || esc) {
                    outcome.stopped = esc;
                    break;
                }
            }
            if (progress && n % kProgressStep == 0)
                progress(n, outcome.total);
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i > 0)
                    buffer += QLatin1Char(',');
                const Col& c = cols[i];
                if (c.empty) {
                    if (c.enclose)
                        buffer += QLatin1StringView("\"\"");
                    continue;
                }
                // The value goes straight into the buffer; enclosing it moves it there.
                const qsizetype from = buffer.size();
                c.field->AppendAsString(buffer);
                if (c.enclose || (c.test && rule.needsQuotes(QStringView(buffer).mid(from))))
                    EncloseCsvTail(buffer, from);
            }
            buffer += lineEnd;
            ds.Next();
            ++n;
        }
        writer.close();
        outcome.records = n;
        if (progress)
            progress(n, outcome.total);
    });
    return outcome;
}

} // namespace qv::exporting
