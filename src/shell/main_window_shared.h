#pragma once
// What the parts of the main window (main_window*.cpp) share, and nothing else includes.
#include "shell/main_window.h"

#include "connection/object_window.h"
#include "services/connection_window_iface.h"
#include "services/escape_watch.h"
#include "services/main_window_iface.h"
#include "services/object_types.h"

#include <QAbstractItemModel>
#include <QMenu>
#include <QMenuBar>

namespace qv {

// The menu bar or an open menu worked by keys holds the focus only for the time of the choice.
inline bool IsMenuFocus(const QWidget* w) { return qobject_cast<const QMenuBar*>(w) || qobject_cast<const QMenu*>(w); }

struct NewButton {
    const char* name;
    const char* hint;
    int type;
};
inline const NewButton kNewButtons[] = {
    {"btnNewTable", "新規テーブル", ObjType::Table},    {"btnNewIndex", "新規インデックス", ObjType::Index},
    {"btnNewView", "新規ビュー", ObjType::View},       {"btnNewProc", "新規プロシージャ", ObjType::Procedure},
    {"btnNewFunc", "新規ファンクション", ObjType::Function}, {"btnNewTrigger", "新規トリガー", ObjType::Trigger},
    {"btnNewSequence", "新規シーケンス", ObjType::Sequence}, {"btnNewSynonym", "新規シノニム", ObjType::Synonym},
    {"btnNewConst", "新規制約", ObjType::Constraint},
};

inline IConnectionWindow* connectionOf(QWidget* w) { return w ? dynamic_cast<IConnectionWindow*>(w) : nullptr; }

// The object count status panel 2 was last given, kept beside the main window: a change of the
// current connection's object list (rows added or removed, emptied, refilled) brings a count
// that the panel still shows up to date once the change is over.
class ObjectCountWatch : public QObject {
public:
    explicit ObjectCountWatch(TfrmMain* main) : QObject(main), m_main(main) { setObjectName(name()); }
    static ObjectCountWatch* of(TfrmMain* main)
    {
        // Found by its name: the class has no meta-object of its own for a typed search.
        auto* w = dynamic_cast<ObjectCountWatch*>(main->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly));
        return w ? w : new ObjectCountWatch(main);
    }
    static QString name() { return QStringLiteral("objectCountWatch"); }
    void show(IConnectionWindow* c)
    {
        m_text = DefMessageText(c->ObjectCount(), c->SelectedObjectCount());
        m_main->stsMain()->setPanelText(2, m_text);
    }
    void watch(IConnectionWindow* conn)
    {
        auto* o = dynamic_cast<TfrmObject*>(conn);
        if (!o || !o->lstObject)
            return;
        const auto changed = [this] {
            if (m_queued)
                return;
            m_queued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_queued = false;
                IConnectionWindow* c = m_main->CurrentForm();
                if (!c || !m_main->stsMain() || EscapeWatch::active() || m_text.isNull() ||
                    m_main->stsMain()->panelText(2) != m_text)
                    return; // the panel shows something else than the count
                show(c);
            }, Qt::QueuedConnection);
        };
        QAbstractItemModel* model = o->lstObject->model();
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
    }

private:
    TfrmMain* m_main;
    QString m_text;
    bool m_queued = false;
};

} // namespace qv
