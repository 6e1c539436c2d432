#include "services/bound_keys.h"

#include "services/settings.h"

#include <QAction>
#include <QShortcut>

namespace qv {

namespace {
struct DeclaredKind {
    QString kind;
    QList<QKeySequence> (*keys)();
};
// Filled by the static declarations before main; read only after.
QList<DeclaredKind>& declaredKinds()
{
    static QList<DeclaredKind> kinds;
    return kinds;
}
} // namespace

WindowKeysDeclaration::WindowKeysDeclaration(const char* kind, QList<QKeySequence> (*keys)())
{
    declaredKinds().append({QString::fromLatin1(kind), keys});
}

QList<QKeySequence> KeysWithModifiers(std::initializer_list<Qt::Key> keys, Qt::KeyboardModifiers always,
                                      Qt::KeyboardModifiers any)
{
    QList<Qt::KeyboardModifiers> combos{always};
    for (const Qt::KeyboardModifier m : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier})
        if (any & m)
            for (qsizetype i = 0, n = combos.size(); i < n; ++i)
                combos << (combos.at(i) | m);
    QList<QKeySequence> out;
    for (const Qt::KeyboardModifiers m : combos)
        for (const Qt::Key k : keys)
            out << QKeySequence(QKeyCombination(m, k));
    return out;
}

const QList<WindowKindKeys>& DeclaredWindowKeys()
{
    static const QList<WindowKindKeys> table = [] {
        QList<WindowKindKeys> out;
        for (const DeclaredKind& d : declaredKinds()) {
            WindowKindKeys kind{d.kind, {}};
            for (const QKeySequence& k : d.keys())
                if (const QString text = ShortCutToText(k); !text.isEmpty())
                    kind.keys << text;
            out << kind;
        }
        return out;
    }();
    return table;
}

QStringList KeysBound(const QObject* owner, const OwnKeys& own)
{
    // The kinds' keys in one list, made once like the table they come from.
    static const QStringList declared = [] {
        QStringList all;
        for (const WindowKindKeys& kind : DeclaredWindowKeys())
            all << kind.keys;
        return all;
    }();
    QStringList keys = declared;
    const auto add = [&keys](const QKeySequence& k) {
        if (const QString text = ShortCutToText(k); !text.isEmpty())
            keys << text;
    };
    if (!owner)
        return keys;
    for (const QAction* a : owner->findChildren<QAction*>()) {
        QList<QKeySequence> bound = a->shortcuts();
        const int mine = own ? own(a) : 0;
        if (mine < 0)
            continue;
        bound.remove(0, std::min<qsizetype>(mine, bound.size()));
        for (const QKeySequence& k : bound)
            add(k);
    }
    for (const QShortcut* s : owner->findChildren<QShortcut*>())
        add(s->key());
    return keys;
}

} // namespace qv
