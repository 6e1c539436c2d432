#include "controls/document_read.h"

#include "app/application.h"
#include "app/message_box.h"
#include "app/qvdoc.h"

namespace qv {

bool ReadDocumentShown(const std::function<void()>& read)
{
    try {
        read();
        return true;
    } catch (const EQvDocFormat&) {
        ShowMessageBox(QvDocFormatMessage(), MB_ICONERROR);
    } catch (...) {
        HandleException(std::current_exception());
    }
    return false;
}

} // namespace qv
