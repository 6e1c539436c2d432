#include "services/bound_keys.h"

#include "services/settings.h"

#include <QAction>
#include <QShortcut>

namespace qv {

QStringList KeysBound(const QObject* owner, const OwnKeys& own)
{
    QStringList keys;
    if (!owner)
        return keys;
    const auto add = [&keys](const QKeySequence& k) {
        if (const QString text = ShortCutToText(k); !text.isEmpty())
            keys << text;
    };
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
