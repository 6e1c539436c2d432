// The demo's fixture files against each other: two rules that the server tries for the same
// statement in the same database (the same text after normalising, the same bound values) must
// give the same answer. The first one answers, so a second that differs is a dead rule that
// reads as if it held, and one of the two says something the demo does not do.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString DemoFolder() { return QStringLiteral(QORVEL_SOURCE_DIR "/tests/fixtures/demo"); }

// The rules' statement text as the server compares it (docs/fixtures.md, "Normalising").
QString NormalisedStatement(const QJsonValue& match)
{
    QString text;
    if (match.isArray()) {
        QStringList lines;
        for (const QJsonValue& l : match.toArray())
            lines << l.toString();
        text = lines.join(QLatin1Char('\n'));
    } else {
        text = match.toString();
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& l : lines) {
        qsizetype end = l.size();
        while (end > 0 && (l.at(end - 1) == QLatin1Char(' ') || l.at(end - 1) == QLatin1Char('\t')))
            --end;
        l.truncate(end);
    }
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (!lines.isEmpty()) {
        qsizetype start = 0;
        while (start < lines.first().size() && (lines.first().at(start) == QLatin1Char(' ') || lines.first().at(start) == QLatin1Char('\t')))
            ++start;
        lines.first().remove(0, start);
    }
    return lines.join(QLatin1Char('\n'));
}

// The files the server tries in one scope, in its order: the top files for every database; a
// database's own file, then its folder's files in name order.
QMap<QString, QStringList> Scopes(const QString& folder)
{
    QMap<QString, QStringList> out;
    const QDir top(folder);
    for (const QString& f : top.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        out[QStringLiteral("(every database)")] << top.filePath(f);
    const QDir databases(folder + QStringLiteral("/databases"));
    for (const QString& f : databases.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString name = f.chopped(5);
        out[name] << databases.filePath(f);
        const QDir own(databases.filePath(name));
        for (const QString& g : own.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
            out[name] << own.filePath(g);
    }
    return out;
}

struct SeenRule {
    QByteArray answer;
    QString where;
};

// Every pair of rules of one scope that answers one statement in two ways.
QStringList ConflictingRules(const QString& folder)
{
    QStringList out;
    const QMap<QString, QStringList> scopes = Scopes(folder);
    for (auto scope = scopes.cbegin(); scope != scopes.cend(); ++scope) {
        QMap<QString, SeenRule> seen;
        for (const QString& path : scope.value()) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly)) {
                out << QStringLiteral("cannot read ") + path;
                continue;
            }
            const QJsonArray rules = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("rules")).toArray();
            for (int i = 0; i < rules.size(); ++i) {
                QJsonObject r = rules.at(i).toObject();
                if (r.value(QStringLiteral("times")).toInt() > 0)
                    continue; // answers a number of times, then lets a later rule answer
                const bool exact = r.contains(QStringLiteral("match"));
                const QString statement = exact ? NormalisedStatement(r.value(QStringLiteral("match")))
                                                : r.value(QStringLiteral("pattern")).toString();
                const QString key = (exact ? QStringLiteral("match\x1f") : QStringLiteral("pattern\x1f")) + statement +
                                    QStringLiteral("\x1f") + QString::number(r.value(QStringLiteral("ignoreCase")).toBool()) +
                                    QStringLiteral("\x1f") +
                                    QString::fromUtf8(QJsonDocument(QJsonArray{r.value(QStringLiteral("params"))}).toJson(QJsonDocument::Compact));
                for (const char* k : {"match", "pattern", "ignoreCase", "params", "description"})
                    r.remove(QLatin1String(k));
                const QByteArray answer = QJsonDocument(r).toJson(QJsonDocument::Compact);
                const QString where = QDir(folder).relativeFilePath(path) + QStringLiteral(" rule ") + QString::number(i);
                const auto it = seen.constFind(key);
                if (it == seen.cend())
                    seen.insert(key, SeenRule{answer, where});
                else if (it->answer != answer)
                    out << scope.key() + QStringLiteral(": ") + where + QStringLiteral(" answers otherwise than ") + it->where +
                               QStringLiteral(": ") + statement.left(160);
            }
        }
    }
    return out;
}

} // namespace

TEST(DemoFixtureRules, NoTwoRulesAnswerOneStatementDifferently)
{
    const QStringList conflicts = ConflictingRules(DemoFolder());
    EXPECT_TRUE(conflicts.isEmpty()) << conflicts.join(QLatin1Char('\n')).toStdString();
}

// The check itself: a second rule with another answer is found, one with the same answer, one
// that answers a number of times and one in another database's scope are not.
TEST(DemoFixtureRules, TheCheckFindsARuleShadowedWithAnotherAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("databases/db1")));
    auto write = [&dir](const QString& name, const QByteArray& json) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    };
    write(QStringLiteral("a.json"), R"({"rules": [ {"match": "drop table t", "rowCount": 0},
                                                   {"match": "select 1", "times": 1, "error": "x"},
                                                   {"pattern": "select [0-9]+", "rows": [[1]], "columns": [{"name": "", "type": "int"}]} ]})");
    write(QStringLiteral("b.json"), R"({"rules": [ {"match": ["drop table t  ", ""], "error": "refused"},
                                                   {"match": "select 1", "rowCount": 1},
                                                   {"pattern": "select [0-9]+", "rows": [[1]], "columns": [{"name": "", "type": "int"}]} ]})");
    write(QStringLiteral("databases/db1.json"), R"({"rules": [ {"match": "drop table t", "error": "other"} ]})");
    const QStringList conflicts = ConflictingRules(dir.path());
    ASSERT_EQ(conflicts.size(), 1) << conflicts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(conflicts.first().contains(QStringLiteral("b.json rule 0 answers otherwise than a.json rule 0")));
}
