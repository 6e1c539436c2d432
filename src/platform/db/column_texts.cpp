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

} // namespace qv::db
