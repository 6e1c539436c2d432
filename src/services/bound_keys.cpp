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

QStringList WindowKindsBinding(const QKeySequence& key)
{
    QStringList kinds;
    const QString text = ShortCutToText(key);
    for (const DeclaredKind& d : declaredKinds())
        for (const QKeySequence& k : d.keys())
            if (!text.isEmpty() && ShortCutToText(k) == text && !kinds.contains(d.kind))
                kinds << d.kind;
    return kinds;
}

QStringList KeysBound(const QObject* owner, const OwnKeys& own)
{
    QStringList keys;
    const auto add = [&keys](const QKeySequence& k) {
        if (const QString text = ShortCutToText(k); !text.isEmpty())
            keys << text;
    };
    for (const DeclaredKind& d : declaredKinds())
        for (const QKeySequence& k : d.keys())
            add(k);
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
