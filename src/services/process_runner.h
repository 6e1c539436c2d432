#pragma once
// Starting console programs (in practice the bulk copy program) in the background, and the pieces
// the bulk copy window uses to show a foreground run's output line by line. Programs are always
// started with an argument list, never through a shell.
#include <QString>
#include <QStringList>

#include <functional>

namespace qv {

// Receives each complete output line; `flush` runs after each read so the editor can repaint.
struct ProcessOutputSink {
    std::function<void(const QString& line)> addLine;
    std::function<void()> flush;
};

// Starts a program in the background and returns at once; false when it could not start.
bool StartBackgroundProcess(const QString& program, const QStringList& arguments);

// Collects complete lines from text arriving in pieces.
class LineAssembler {
public:
    // Appends text and returns the lines completed by it (without their line breaks).
    QStringList add(const QString& text);
    // What is left without a line break (empty when nothing is left).
    QString rest() const { return m_pending; }

private:
    QString m_pending;
};

} // namespace qv
