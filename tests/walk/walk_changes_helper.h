#pragma once
// One change in each definition window kind, applied as a user applies it: the object opened
// from its listing (the database's object list, or the security list for principals and
// schemas), the change made in the window's own controls (typing into its boxes, a click on a
// check box, the source edited with Ctrl+A and Ctrl+V in its editor), the window's 作成 command,
// and its close through 終了. The child runs them (part "changes"); against the demo the parent
// checks that the statement reached the server, against a real server it reads the catalog back
// with the case's query (walk_test.cpp, real_server_test.cpp).
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace qvwalk {

struct ChangeCase {
    // Where the object is listed: "list" (the object list of the walked database, type code and
    // name) or a tab of the security list: "login", "user", "schema", "role".
    QString listing;
    int type = 0;
    QString name;
    QString what; // the change, for the report
    // Makes the change in the window's controls; returns an empty string or why it could not.
    std::function<QString(QWidget* window)> change;
    // A regular expression that the statements sent must match (letter case ignored, "."
    // matches line ends too): checked on the demo.
    QString sent;
    // A query answering one row whose first value is 1 when the change took; "{db}" stands for
    // the database, "{login}" for the login of its user Tanaka.
    QString check;
    // An index's table, which the connection window names when it opens the index.
    QString table = {};
};

// The cases in the order the child applies them.
const QList<ChangeCase>& ChangeCases();

// The login the walked database's user Tanaka is for: QORVEL_WALK_LOGIN, else "Tanaka".
QString WalkLogin();

// The child's part "changes": every case applied in turn (with QORVEL_WALK_CHANGES=security only
// those of the security list). refused: the part "changes-refused",
// served with tests/walk/fixtures/refuse-create, whose server refuses the CREATE of the objects
// that the windows drop and create again: each such apply must roll back (a rollback on its
// connection after the refused CREATE, no commit before it) and keep the window changed.
void ApplyChanges(bool refused = false);

} // namespace qvwalk
