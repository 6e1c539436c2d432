#pragma once
// Answers the program's real message boxes as a user does: every box shown (a QMessageBox or the
// box with check boxes) is noted, and answered by the first waiting reply whose text the box's
// text starts with, with a click on a button (after ticking the box's check boxes where the
// reply says so) or the Esc key. A box no reply waits for is answered with Esc.
#include "services/message_box.h"
#include "support/key_helper.h"
#include "support/mouse_helper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace qvtest {

class BoxReplies : public QObject {
public:
    struct Reply {
        QString text;   // the start of the box's text
        QString button; // the caption of the button clicked ("はい(&Y)"), empty for Esc
        bool tick = false;
    };
    QStringList texts;
    // The caption of each box's default button (the one Enter presses), in the order shown.
    QStringList defaults;
    QList<Reply> replies;

    BoxReplies() { qApp->installEventFilter(this); }
    ~BoxReplies() override { qApp->removeEventFilter(this); }

    void Expect(const QString& text, const QString& button = {}, bool tick = false) { replies << Reply{text, button, tick}; }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show)
            return false;
        QWidget* box = nullptr;
        QString text;
        if (auto* m = qobject_cast<QMessageBox*>(watched)) {
            box = m;
            text = m->text();
        } else if (auto* c = qobject_cast<qv::CheckMessageDialog*>(watched)) {
            box = c;
            text = c->message->text();
        }
        if (!box)
            return false;
        texts << text;
        Reply reply;
        for (qsizetype i = 0; i < replies.size(); ++i)
            if (text.startsWith(replies.at(i).text)) {
                reply = replies.takeAt(i);
                break;
            }
        QPointer<QWidget> target(box);
        QTimer::singleShot(0, box, [this, target, reply] {
            if (!target)
                return;
            QString byDefault;
            for (QPushButton* b : target->findChildren<QPushButton*>())
                if (b->isDefault())
                    byDefault = b->text();
            defaults << byDefault;
            // Developers look at the boxes with QORVEL_RENDER_DIR set.
            if (qEnvironmentVariableIsSet("QORVEL_RENDER_DIR"))
                target->grab().save(qEnvironmentVariable("QORVEL_RENDER_DIR") + QStringLiteral("/box_%1.png").arg(defaults.size()));
            if (reply.tick)
                for (QCheckBox* c : target->findChildren<QCheckBox*>())
                    if (!c->isChecked())
                        clickWidget(c);
            if (!reply.button.isEmpty())
                for (QAbstractButton* b : target->findChildren<QAbstractButton*>())
                    if (b->text() == reply.button && qobject_cast<QPushButton*>(b)) {
                        clickWidget(b);
                        return;
                    }
            pressKey(target, Qt::Key_Escape);
        });
        return false;
    }
};

} // namespace qvtest
