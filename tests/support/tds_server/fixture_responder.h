#pragma once
// Answers of the test server from statement fixtures (docs/fixtures.md), the same files the
// scripted session reads.
//
// A fixture path is a JSON file or a folder. In a folder, every "*.json" directly inside
// answers in every database, and "databases/<name>.json" answers only while the session's
// current database is <name> (letter case ignored); database files are tried first.
#include "tds_answer.h"
#include "platform/db/fixture.h"

#include <QHash>
#include <QMutex>
#include <QStringList>

namespace qvtds {

// The server's column type for a fixture column (sizes widened to hold Values).
ColumnType columnTypeFor(const qv::db::ColumnDesc& desc);
// The answer a fixture rule gives.
Answer answerFor(const qv::db::FixtureRule& rule);

class FixtureResponder : public Responder {
public:
    // Throws qv::Exception when a file cannot be read or parsed.
    void load(const QString& path);
    // Adds a fixture built in code: Database empty for every database.
    void add(const qv::db::Fixture& fixture, const QString& database = QString());
    // The product version named by the fixtures (first one found), or empty.
    QString version() const { return m_version; }
    int ruleCount() const;
    // Database names compared as under a case-sensitive collation ("Sales" and "sales" are two
    // databases); set before any fixture is loaded.
    void setCaseSensitiveNames(bool on) { m_caseSensitive = on; }

    std::optional<Answer> answer(const QString& sql, const QString& database, const QVariantList& values) override;
    // The databases that have a fixture file of their own and no answered DROP DATABASE has
    // dropped, plus the system databases; empty when no fixture names a database.
    QStringList databases() const override;

private:
    // A database a statement answered without error drops is no longer one of databases().
    void forgetDropped(const QString& sql);
    std::optional<Answer> answerFrom(qv::db::Fixture& fixture, const QString& key, const QString& sql,
                                     const QVariantList& values);

    mutable QMutex m_mutex;
    qv::db::Fixture m_general;
    qv::db::Fixture m_fallback; // rules of "fallback" documents, tried last
    QString key(const QString& database) const { return m_caseSensitive ? database : database.toLower(); }

    bool m_caseSensitive = false;
    QHash<QString, qv::db::Fixture> m_byDatabase;  // by key(database name)
    QHash<QString, int> m_used;                    // "database|rule index" → answers given
    QStringList m_received;                        // every statement so far, normalised (rules' "after")
    QStringList m_databaseNames;                   // as the files spell them
    QString m_version;
};

} // namespace qvtds
