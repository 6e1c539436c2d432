#pragma once
// The next modal window of a test, which must be a message box: its text noted in `question`,
// then answered as a user does (answerBox: the button of that text, Esc for an empty one).
#include "support/modal_helper.h"

#include <QMessageBox>
#include <QString>
#include <gtest/gtest.h>

namespace qvtest {

inline void noteAndAnswerBox(QString& question, const QString& button)
{
    whenModal([&question, button](QWidget* m) {
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_TRUE(box);
        question = box->text();
        answerBox(box, button);
    });
}

} // namespace qvtest
