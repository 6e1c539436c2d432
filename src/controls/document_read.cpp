#include "controls/document_read.h"

#include "services/application.h"
#include "services/message_box.h"
#include "services/qvdoc.h"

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
