#include "platform/db/column_texts.h"

#include "platform/db/dataset.h"

namespace qv::db {

QStringList ColumnTexts(DataSet* data, int column)
{
    QStringList texts;
    try {
        for (data->First(); !data->Eof(); data->Next())
            texts << data->Fields().at(column)->AsString();
    } catch (...) {
        data->Close();
        throw;
    }
    data->Close();
    return texts;
}

bool FlagText(const QString& cell)
{
    const QString t = cell.trimmed();
    bool number = false;
    const qlonglong n = t.toLongLong(&number);
    return number ? n != 0 : t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace qv::db
