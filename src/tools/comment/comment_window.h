#pragma once
// TfrmComment: the comment check ("コメントチェック"). Lists the comment lines of the scripts of
// the objects selected in a connection window; a double click opens the object's source at
// that line; the list goes to Excel or the clipboard. Owned by the connection window. Logic:
// tools/comment/comment_text.*.
#include "services/qvform.h"
#include "connection/object_actions.h"
#include "tools/comment/comment_text.h"

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace qv {

class TfrmObject;

class TfrmComment : public TqvForm {
    Q_OBJECT
public:
    // owner: the connection window; its selected list rows are the objects checked.
    explicit TfrmComment(TfrmObject* owner);

    // Esc between objects and rows (tests replace it; unset: EscapePressed).
    static std::function<bool()>& Escape();

    QToolBar* tolCmd = nullptr;
    QAction *actRefresh = nullptr, *actExcel = nullptr, *actCopy = nullptr, *actExit = nullptr;
    QToolButton* btnOutput = nullptr;
    QLabel* lblComment1 = nullptr;
    QTableWidget* grdComment = nullptr;
    QAction* mnuSource = nullptr;
    QList<actions::Row> ProgramList;

    void Reload() override;
    void mnuSourceClick();
    void actExcelExecute();
    void actCopyExecute();
    // The grid's cells, heading row and trailing blank row included.
    QList<QStringList> Cells() const;

    void LoadWindowSettings() override;
    void SaveWindowSettings() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct RowObject {
        QString name, schema, database;
        int type = 0;
    };
    void ShowRows();
    // The lines of an object's catalog text as its source window shows them.
    QStringList SourceWindowLines(const QString& text, int type, const QString& schema, const QString& name) const;
    void FitCommentColumn();
    QList<comment::CommentRow> m_rows;
    QList<RowObject> m_objects; // per data row
    TfrmObject* m_conn = nullptr;
};

struct ToolWindowRegistry;
// Registers the window: its factory and its help topic (one line of its folder's list of windows).
void RegisterCommentWindow(ToolWindowRegistry& registry);

} // namespace qv
