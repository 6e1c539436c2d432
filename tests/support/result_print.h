#pragma once
// Readable result structures in test failure messages: each field as name=value, so that a red
// comparison of two rows, entries or states names the field that differs instead of printing
// the objects' bytes.
#include "admin/backup/dblist_text.h"
#include "admin/database/database_options.h"
#include "admin/database/database_text.h"
#include "admin/jobs/jobs_statement_text.h"
#include "editor/sqlmemo/key_macro.h"
#include "services/qvdoc.h"
#include "services/workspace.h"
#include "sql/exec_proc.h"
#include "sql/source_convert.h"
#include "tables/privileges_text.h"
#include "tables/report_definition.h"
#include "tables/table_tree_text.h"
#include "tables/view_text.h"

#include <QList>
#include <QString>
#include <ostream>

namespace qvtest::print {

inline void Value(std::ostream* os, const QString& v) { *os << '"' << v.toStdString() << '"'; }
inline void Value(std::ostream* os, bool v) { *os << (v ? "true" : "false"); }
template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T>
inline void Value(std::ostream* os, T v)
{
    *os << static_cast<long long>(v);
}
template <class T>
inline void Value(std::ostream* os, const QList<T>& list)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(list[i], os);
    }
    *os << ']';
}

// Fields(os, "name", value, "name", value, ...) prints {name=value, ...}.
inline void FieldsRest(std::ostream*) {}
template <class V, class... Rest>
inline void FieldsRest(std::ostream* os, const char* name, const V& value, const Rest&... rest)
{
    *os << ", " << name << '=';
    Value(os, value);
    FieldsRest(os, rest...);
}
template <class V, class... Rest>
inline void Fields(std::ostream* os, const char* name, const V& value, const Rest&... rest)
{
    *os << '{' << name << '=';
    Value(os, value);
    FieldsRest(os, rest...);
    *os << '}';
}

} // namespace qvtest::print

namespace qv {
inline void PrintTo(const UserCommand& c, std::ostream* os)
{
    qvtest::print::Fields(os, "Seq", c.Seq, "Name", c.Name, "ShortCut", c.ShortCut, "Dialog", c.Dialog, "SqlWindow",
                          c.SqlWindow, "IgnoreError", c.IgnoreError, "Sql", c.Sql);
}
inline void PrintTo(const QvMenuEntry& e, std::ostream* os)
{
    qvtest::print::Fields(os, "Name", e.Name, "ShortCut", e.ShortCut, "Tag", e.Tag);
}
inline void PrintTo(const TqvObjectEntry& e, std::ostream* os)
{
    qvtest::print::Fields(os, "ObjectType", e.ObjectType, "Title", e.Title, "Schema", e.Schema, "ObjectName",
                          e.ObjectName, "ParentObject", e.ParentObject, "DataBase", e.DataBase, "Connect", e.Connect);
}
inline void PrintTo(const TKeyMacroData& d, std::ostream* os)
{
    qvtest::print::Fields(os, "Msg", d.Msg, "CharCode", d.CharCode, "KeyData", d.KeyData, "Shift", d.Shift, "Ctrl",
                          d.Ctrl, "Alt", d.Alt);
}
} // namespace qv

namespace qv {
inline void PrintTo(const ProcParam& p, std::ostream* os)
{
    qvtest::print::Fields(os, "name", p.name, "typeText", p.typeText, "value", p.value, "kind", p.kind);
}
} // namespace qv

namespace qv::convert {
inline void PrintTo(const TRuleDetails& r, std::ostream* os)
{
    qvtest::print::Fields(os, "sRuleNm", r.sRuleNm, "sRowSt", r.sRowSt, "sRowEd", r.sRowEd, "sStrChar", r.sStrChar,
                          "bHdSpaceOn", r.bHdSpaceOn, "sBefore1", r.sBefore1, "sAfter1", r.sAfter1, "sBefore2",
                          r.sBefore2, "sAfter2", r.sAfter2, "sBefore3", r.sBefore3, "sAfter3", r.sAfter3);
}
} // namespace qv::convert

namespace qv::database {
inline void PrintTo(const FileRow& r, std::ostream* os)
{
    qvtest::print::Fields(os, "logical", r.logical, "kind", r.kind, "group", r.group, "sizeMb", r.sizeMb, "folder",
                          r.folder, "fileName", r.fileName, "growth", r.growth, "growthKind", r.growthKind,
                          "maxPages", r.maxPages);
}
inline void PrintTo(const GroupRow& r, std::ostream* os)
{
    qvtest::print::Fields(os, "name", r.name, "files", r.files, "readOnly", r.readOnly, "isDefault", r.isDefault);
}
inline void PrintTo(const Growth& g, std::ostream* os)
{
    qvtest::print::Fields(os, "autoGrow", g.autoGrow, "percent", g.percent, "limited", g.limited, "percentText",
                          g.percentText, "mbText", g.mbText, "maxText", g.maxText);
}
inline void PrintTo(const OptionValue& v, std::ostream* os)
{
    qvtest::print::Fields(os, "caption", v.caption, "value", v.value);
}
} // namespace qv::database

namespace qv::jobs {
inline void PrintTo(const LoadedJob& j, std::ostream* os)
{
    qvtest::print::Fields(os, "login", j.login, "category", j.category, "description", j.description, "enabled",
                          j.enabled, "startStepId", j.startStepId);
}
} // namespace qv::jobs

namespace qv::dblist {
inline void PrintTo(const Actions& a, std::ostream* os)
{
    qvtest::print::Fields(os, "newDb", a.newDb, "open", a.open, "script", a.script, "del", a.del, "detach", a.detach,
                          "online", a.online, "offline", a.offline, "shrink", a.shrink, "backup", a.backup,
                          "copyVisible", a.copyVisible, "copy", a.copy);
}
} // namespace qv::dblist

namespace qv::table {
inline void PrintTo(const TreeNode& n, std::ostream* os)
{
    qvtest::print::Fields(os, "image", n.image, "name", n.name, "kind", n.kind, "params", n.params, "state", n.state,
                          "schema", n.schema);
}
inline void PrintTo(const TreeMenuState& s, std::ostream* os)
{
    qvtest::print::Fields(os, "open", s.open, "remove", s.remove, "create", s.create, "enable", s.enable, "disable",
                          s.disable);
}
} // namespace qv::table

namespace qv::view {
inline void PrintTo(const ViewHead& h, std::ostream* os)
{
    qvtest::print::Fields(os, "comment", h.comment, "seed", h.seed, "increment", h.increment);
}
inline void PrintTo(const ViewColumn& c, std::ostream* os)
{
    qvtest::print::Fields(os, "name", c.name, "type", c.type, "length", c.length, "required", c.required,
                          "defaultText", c.defaultText, "comment", c.comment);
}
} // namespace qv::view

namespace qv::grants {
inline void PrintTo(const RowBoxes& b, std::ostream* os)
{
    qvtest::print::Fields(os, "grant", b.grant, "withGrant", b.withGrant, "deny", b.deny);
}
} // namespace qv::grants

namespace qv::report {
inline void PrintTo(const ReportItem& i, std::ostream* os)
{
    qvtest::print::Fields(os, "tag", i.tag, "row", i.row, "col", i.col);
}
inline void PrintTo(const ReportDefinition& d, std::ostream* os)
{
    qvtest::print::Fields(os, "xlsFile", d.xlsFile, "bodyTop", d.bodyTop, "bodyCount", d.bodyCount, "outputType",
                          d.outputType, "type", d.type, "header", d.header, "body", d.body, "body2", d.body2);
}
} // namespace qv::report
