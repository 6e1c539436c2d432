#pragma once
#include "editor/search/search_dialogs.h"
#include "editor/sqlmemo/qvmemo.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QPushButton>

#include <QKeyEvent>
#include <functional>
#include <memory>
#include <vector>

namespace memotest {

inline std::unique_ptr<qv::TqvMemo> MakeMemo(const QString& text, QWidget* parent = nullptr)
{
    auto ed = std::make_unique<qv::TqvMemo>(parent);
    ed->resize(500, 300);
    ed->Lines().SetTextStr(text);
    ed->show();
    return ed;
}

inline void Key(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString(),
                quint32 scan = 0)
{
    QKeyEvent e(QEvent::KeyPress, key, mods, scan, 0, 0, text);
    QCoreApplication::sendEvent(&w, &e);
}

// Presses the find and replace dialogs' buttons in order, one per Execute; then cancels.
struct DialogScript {
    std::vector<std::function<void(qv::TfrmEditSearchBase*)>> steps;
    size_t next = 0;
    int shown = 0;
    DialogScript()
    {
        qv::TfrmEditSearchBase::ShowHook = [this](qv::TfrmEditSearchBase* d) {
            ++shown;
            if (next < steps.size())
                steps[next++](d);
            else
                d->btnCancel->click();
        };
    }
    ~DialogScript() { qv::TfrmEditSearchBase::ShowHook = nullptr; }
};

// The editor's messages, kept instead of shown.
struct Messages {
    QStringList shown;
    Messages()
    {
        qv::TqvMemo::MessageHook = [this](QWidget*, const QString& s) { shown << s; };
    }
    ~Messages() { qv::TqvMemo::MessageHook = nullptr; }
};

// The dialogs start from their defaults.
inline void ClearDialogSettings()
{
    qv::TRegistry reg;
    reg.DeleteKey(qv::SettingsRootKey + QStringLiteral("\\EDITOR"));
}

} // namespace memotest
