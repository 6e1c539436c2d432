/*
 * Runs the test program again as a child process and turns its output into a result that can be
 * printed or described. The environment is built first and handed to the run, which collects both
 * output streams until the child ends or its time is up. Tab-separated lines marked WALK become
 * the event record; the rest is kept as plain output. The failure list joins what the child
 * reported with what only the parent can see, such as a crash or a timeout. The summary and the
 * failure text are both built from that finished record.
 */
#include "walk_parent_helper.h"

#include "e2e/test_server_helper.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QProcess>

#include <cstdio>

namespace qvwalk {

// Picks the event lines of one kind and drops those with fewer than four fields. A line with the
// fields fail, Main, Open, no, box becomes "Main | Open | no box": tabs within the last part turn
// into blanks.
QStringList ChildRun::of(const QString& kind) const
{
    QStringList out;
    for (const QString& l : lines) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (f.size() >= 4 && f[0] == kind)
            out << f[1] + QStringLiteral(" | ") + f[2] + QStringLiteral(" | ") + f.mid(3).join(QLatin1Char(' '));
    }
    return out;
}

QString ChildRun::lastEvents(int n) const
{
    const QStringList events = of(QStringLiteral("event"));
    // With fewer than n events the start is held at 0 and all of them are returned.
    return events.mid(qMax(0, int(events.size()) - n)).join(QLatin1Char('\n'));
}

// The offscreen platform lets the child open windows without a display. A port of 0 or an empty
// record path sets no variable, so whatever the base environment holds for it stays.
QProcessEnvironment ChildEnvironment(const QString& part, quint16 port, const QString& record)
{
    QProcessEnvironment env = qvtest::odbcEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QORVEL_WALK_PART"), part);
    if (port)
        env.insert(QStringLiteral("QORVEL_WALK_PORT"), QString::number(port));
    if (!record.isEmpty())
        env.insert(QStringLiteral("QORVEL_WALK_RECORD"), record);
    return env;
}

// Blocks until the child has ended, was killed or failed to start. A failed start comes back as a
// failure in the result.
ChildRun RunChild(const QString& main, const QProcessEnvironment& env, int timeoutSeconds)
{
    ChildRun run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--qorvel-child=") + main});
    if (!p.waitForStarted(qvtest::kHangCapMs)) {
        run.failures << QStringLiteral("the child did not start: ") + p.errorString();
        return run;
    }
    // Collected as raw bytes and decoded after the end, so a UTF-8 character split between two
    // reads stays whole.
    QByteArray out, err;
    QElapsedTimer t;
    t.start();
    while (p.state() != QProcess::NotRunning) {
        // The short wait brings the loop back to the time check even when the child is silent.
        p.waitForReadyRead(200);
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
        // Widened before the multiplication, so a large number of seconds cannot overflow an int.
        if (t.elapsed() > qint64(timeoutSeconds) * 1000) {
            run.timedOut = true;
            p.kill();
            p.waitForFinished(5000);
            break;
        }
    }
    // Fetches what arrived between the last read in the loop and the end of the process.
    out += p.readAllStandardOutput();
    err += p.readAllStandardError();
    // A killed process also reports a crash exit, so a timeout has to be ruled out first.
    run.crashed = !run.timedOut && p.exitStatus() == QProcess::CrashExit;
    run.exitCode = p.exitCode();
    run.errorOutput = QString::fromUtf8(err);
    for (const QString& l : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The marker with its tab is five characters long; what is stored begins with the event
        // kind, as of() expects.
        if (l.startsWith(QStringLiteral("WALK\t")))
            run.lines << l.mid(5);
        else
            run.otherOutput += l + QLatin1Char('\n');
    }
    // Assigned before the parent adds its own findings below; in the other order they would be
    // overwritten.
    run.failures = run.of(QStringLiteral("fail"));
    run.hung = !run.of(QStringLiteral("hang")).isEmpty();
    if (run.timedOut)
        run.failures << QStringLiteral("the child ran longer than %1 s and was stopped").arg(timeoutSeconds);
    if (run.crashed) {
        // The last command the child reported shows where it died; without one, it died before the
        // first command.
        const QStringList commands = run.of(QStringLiteral("command"));
        run.failures << QStringLiteral("crash (the child ended by a signal) at: ") +
                            (commands.isEmpty() ? QStringLiteral("start") : commands.last());
    }
    return run;
}

void PrintSummary(const QString& title, const ChildRun& run)
{
    // Sorted maps, so the lists come out in the same order whatever the order of the events.
    QMap<QString, int> windows, commands, boxes, turns, checks;
    int pngs = 0, dialogs = 0;
    // A "checks" event carries its number and oracle in one field: "12 deny list" adds 12 under
    // "deny list". Dialogs are counted among the boxes with a prefix, and once more on their own.
    for (const QString& l : run.lines) {
        const QStringList f = l.split(QLatin1Char('\t'));
        if (f.size() < 4)
            continue;
        if (f[0] == QLatin1String("window"))
            windows[f[3]]++;
        else if (f[0] == QLatin1String("command"))
            commands[f[1] + QStringLiteral(" | ") + f[2]]++;
        else if (f[0] == QLatin1String("box"))
            boxes[f[3]]++;
        else if (f[0] == QLatin1String("dialog"))
            boxes[QStringLiteral("(dialog) ") + f[3]]++, ++dialogs;
        else if (f[0] == QLatin1String("answer"))
            turns[f[3]]++;
        else if (f[0] == QLatin1String("png"))
            ++pngs;
        else if (f[0] == QLatin1String("checks"))
            checks[f[3].section(QLatin1Char(' '), 1)] += f[3].section(QLatin1Char(' '), 0, 0).toInt();
    }
    // The sum of the counts, while the size of a map is the number of different keys: three
    // openings of one class are 3 windows and 1 class.
    auto total = [](const QMap<QString, int>& m) {
        int n = 0;
        for (int v : m)
            n += v;
        return n;
    };
    const QStringList known = run.of(QStringLiteral("known"));
    // Each arg() fills the lowest marker left, so the calls must follow the order of the numbers.
    // %10 is read as a marker of its own, not as %1 and a zero.
    QString s = QStringLiteral("==== walk %1: %2 windows opened (%3 classes), %4 commands triggered, %5 checks, %6 boxes and "
                               "dialogs answered (%7 dialogs), %8 PNGs saved, %9 failures, %10 known open faults met\n")
                    .arg(title)
                    .arg(total(windows))
                    .arg(windows.size())
                    .arg(total(commands))
                    .arg(total(checks))
                    .arg(total(boxes))
                    .arg(dialogs)
                    .arg(pngs)
                    .arg(run.failures.size())
                    .arg(known.size());
    s += QStringLiteral("-- checks (oracle: count)\n");
    for (auto it = checks.cbegin(); it != checks.cend(); ++it)
        s += QStringLiteral("   %1: %2\n").arg(it.key()).arg(it.value());
    if (!known.isEmpty()) {
        s += QStringLiteral("-- known open faults met (window | command | fault)\n");
        for (const QString& k : known)
            s += QStringLiteral("   %1\n").arg(k);
    }
    s += QStringLiteral("-- windows opened (class: count)\n");
    for (auto it = windows.cbegin(); it != windows.cend(); ++it)
        s += QStringLiteral("   %1: %2\n").arg(it.key()).arg(it.value());
    s += QStringLiteral("-- commands triggered (window | command)\n");
    // The count is shown from two on: "Main | Open ×3", but plain "Main | Open" for one.
    for (auto it = commands.cbegin(); it != commands.cend(); ++it)
        s += QStringLiteral("   %1%2\n").arg(it.key(), it.value() > 1 ? QStringLiteral(" ×%1").arg(it.value()) : QString());
    s += QStringLiteral("-- boxes and dialogs answered (text: count)\n");
    for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
        s += QStringLiteral("   %1: %2\n").arg(it.key()).arg(it.value());
    if (!turns.isEmpty()) {
        s += QStringLiteral("-- boxes of three or more buttons, each button in turn (text → button pressed: count)\n");
        for (auto it = turns.cbegin(); it != turns.cend(); ++it)
            s += QStringLiteral("   %1: %2\n").arg(it.key()).arg(it.value());
    }
    const QStringList changes = run.of(QStringLiteral("change"));
    if (!changes.isEmpty()) {
        s += QStringLiteral("-- changes applied (window | command | change): %1\n").arg(changes.size());
        for (const QString& c : changes)
            s += QStringLiteral("   %1\n").arg(c);
    }
    const QStringList typed = run.of(QStringLiteral("typed"));
    if (!typed.isEmpty()) {
        s += QStringLiteral("-- windows typed into and applied (window | command | fields): %1\n").arg(typed.size());
        for (const QString& t : typed)
            s += QStringLiteral("   %1\n").arg(t);
    }
    for (const QString& k : {QStringLiteral("skip"), QStringLiteral("note")})
        for (const QString& l : run.of(k))
            s += QStringLiteral("   (%1) %2\n").arg(k, l);
    // QORVEL_WALK_VERBOSE: every event line in its order, to follow a failure step by step.
    if (!qEnvironmentVariableIsEmpty("QORVEL_WALK_VERBOSE"))
        for (const QString& l : run.lines)
            s += QStringLiteral("   > ") + l + QLatin1Char('\n');
    // Flushed at once, so the summary is out before anything the caller does next.
    std::fputs(s.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

QString Describe(const ChildRun& run)
{
    QString s = QStringLiteral("%1 failure(s):\n").arg(run.failures.size());
    for (const QString& f : run.failures)
        s += QStringLiteral("  ") + f + QLatin1Char('\n');
    // The error output is added when the child ended badly or hung, or when a nonzero exit comes
    // with failures. Its end is kept, since the last messages are nearest to the failure.
    if (run.crashed || run.hung || run.timedOut || (run.exitCode != 0 && !run.failures.isEmpty()))
        s += QStringLiteral("-- the child's standard error (last 8000 characters):\n") + run.errorOutput.right(8000);
    return s;
}

} // namespace qvwalk
