#pragma once
// TfraFormPage: what the privileges frame and the dependency frame share: the frame's column
// layout with the top panel pnlTop first, and the way to the connection of the window the
// frame is placed on.
#include <QFrame>

class QHBoxLayout;
class QVBoxLayout;

namespace qv {

class IConnectionWindow;
class TObjectSession;
class TqvForm;

// A page that cannot shrink to the height of a small main area scrolls instead: what its layout
// holds moves into a scroll area that fills the page, without a frame, its width and height those
// of the page wherever the page has the room its layout needs.
void ScrollWhenLow(QWidget* page);

class TfraFormPage : public QFrame {
    Q_OBJECT
public:
    QWidget* pnlTop = nullptr;

protected:
    // The frame named `name`: a column without margins that holds pnlTop, whose row layout has
    // margins of 6.
    TfraFormPage(const QString& name, QWidget* parent);
    QVBoxLayout* Column() const { return m_column; }
    QHBoxLayout* TopRow() const { return m_topRow; }

    // The window the frame is on (the nearest TqvForm above it), or null.
    TqvForm* Form() const;
    // That window's connection window, or null.
    IConnectionWindow* Connection() const;
    // The session of that connection window; raises when there is none.
    TObjectSession* Session() const;

private:
    QVBoxLayout* m_column = nullptr;
    QHBoxLayout* m_topRow = nullptr;
};

} // namespace qv
