#include "support/modal_helper.h"

#include <QAbstractButton>
#include <QDialog>
#include <QKeyEvent>
#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

namespace qvtest {

namespace {
std::vector<QPointer<QTimer>>& PendingAnswers()
{
    static std::vector<QPointer<QTimer>> pending;
    return pending;
}
} // namespace

void whenModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    PendingAnswers().emplace_back(timer);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        act(w);
    });
    timer->start();
}

int DropPendingModalAnswers()
{
    int n = 0;
    for (QPointer<QTimer>& timer : PendingAnswers()) {
        if (timer && timer->isActive()) {
            ++n;
            delete timer.data();
        }
    }
    PendingAnswers().clear();
    return n;
}

int PendingModalAnswers()
{
    int n = 0;
    for (const QPointer<QTimer>& timer : PendingAnswers())
        if (timer && timer->isActive())
            ++n;
    return n;
}

QString saveGrab(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QORVEL_RENDER_DIR", QStringLiteral(QORVEL_BINARY_DIR) + QStringLiteral("/screens"));
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    w->grab().save(path);
    return path;
}

void answerBox(QWidget* box, const QString& button)
{
    if (button.isEmpty()) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
        return;
    }
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>())
        if (b->text() == button) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << button.toStdString();
    if (auto* dialog = qobject_cast<QDialog*>(box))
        dialog->reject();
}

} // namespace qvtest
