/*
 * Builds a row of layout controls beside a read-only preview and moves their state to and from a
 * TFormatOption. The constructor creates one button group per entry of a field table, and that
 * table then drives loading, storing and reading the choices. User edits and Load both end in
 * refreshSample, which reads the controls through Current, so the preview follows what is on
 * screen and not the caller's options.
 */
#include "shell/format_option_frame.h"

#include "sqltext/sql_formatter.h"
#include "controls/print/print_text.h"
#include "platform/dropped_errors.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

const QString SampleSQL = QStringLiteral("/* 表示サンプル */\r\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE "
                            "S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS "
                            "NOT NULL ORDER BY COL1, COL2 DESC; END;");

namespace {

struct Field {
    const char* key;
    int TFormatOption::*member;
};

// Row order must match the captions in the constructor, which pairs the two tables by index. A new
// field needs a row in both and a higher loop bound there.
const Field kFields[] = {
    {"ItemReturn", &TFormatOption::ItemReturn}, {"ReservePos", &TFormatOption::ReservePos},
    {"CommaPos", &TFormatOption::CommaPos},     {"AndPos", &TFormatOption::AndPos},
    {"ReserveTrans", &TFormatOption::ReserveTrans}, {"ItemTrans", &TFormatOption::ItemTrans},
};

} // namespace

TfraFormatOption::TfraFormatOption(QWidget* parent) : QWidget(parent)
{
    auto* l = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    l->addLayout(left);
    auto* indentRow = new QHBoxLayout;
    indentRow->addWidget(new QLabel(QStringLiteral("インデント")));
    txtIndent = new QLineEdit;
    txtIndent->setMaxLength(2);
    // An empty box is still possible while typing; toInt then yields 0, so it counts as no indent.
    txtIndent->setValidator(new QIntValidator(0, 99, txtIndent));
    txtIndent->setMaximumWidth(50);
    indentRow->addWidget(txtIndent);
    indentRow->addStretch();
    left->addLayout(indentRow);
    const QStringList pos = {QStringLiteral("行頭"), QStringLiteral("行末")};
    const QStringList trans = {QStringLiteral("大文字"), QStringLiteral("小文字"), QStringLiteral("変更しない")};
    const std::pair<const char*, QStringList> groups[] = {
        {"項目の改行", {QStringLiteral("1行ずつ"), QStringLiteral("なし")}},
        {"予約語の位置", {QStringLiteral("右揃え"), QStringLiteral("左揃え")}},
        {"カンマの位置", pos},
        {"AND(OR)の位置", pos},
        {"予約語の変換", trans},
        {"項目の変換", trans},
    };
    for (int g = 0; g < 6; ++g) {
        auto* box = new QGroupBox(QString::fromUtf8(groups[g].first));
        auto* gl = new QHBoxLayout(box);
        auto* bg = new QButtonGroup(box);
        const QStringList& items = groups[g].second;
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items[i]);
            // The button's id is its position and also the stored value: for ReserveTrans, 大文字 is
            // 0, 小文字 is 1 and 変更しない is 2. Reordering the captions would change the meaning of
            // saved settings.
            bg->addButton(b, i);
            gl->addWidget(b);
        }
        gl->addStretch();
        left->addWidget(box);
        radios.insert(QString::fromLatin1(kFields[g].key), bg);
        // idClicked and textEdited fire only on user input, so Load can set the controls without a
        // refresh for each one.
        connect(bg, &QButtonGroup::idClicked, this, [this] { refreshSample(); });
    }
    left->addStretch();
    connect(txtIndent, &QLineEdit::textEdited, this, [this] { refreshSample(); });
    txtFormat = new QPlainTextEdit;
    txtFormat->setReadOnly(true);
    txtFormat->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtFormat->setFont(QFont(ResolvePrintFontFamily(DefaultFontName)));
    txtFormat->setMinimumWidth(280);
    l->addWidget(txtFormat, 1);
}

void TfraFormatOption::Load(const TFormatOption& options)
{
    txtIndent->setText(QString::number(options.Indent));
    // A value with no matching button, such as 5, finds null and leaves that group's selection as
    // it was.
    for (const Field& f : kFields)
        if (QAbstractButton* b = radios.value(QString::fromLatin1(f.key))->button(options.*f.member))
            b->setChecked(true);
    refreshSample();
}

void TfraFormatOption::Store(TFormatOption& options) const
{
    options.Indent = txtIndent->text().toInt();
    for (const Field& f : kFields) {
        // checkedId is -1 when nothing is selected. Groups disabled by refreshSample are still
        // written, so their choice survives.
        const int v = radios.value(QString::fromLatin1(f.key))->checkedId();
        if (v >= 0)
            options.*f.member = v;
    }
}

TFormatOption TfraFormatOption::Current() const
{
    TFormatOption f;
    f.Indent = txtIndent->text().toInt();
    // Unlike Store, a group without a choice reads as 0, its first button, so the formatter gets a
    // valid value.
    for (const Field& field : kFields)
        f.*field.member = qMax(0, radios.value(QString::fromLatin1(field.key))->checkedId());
    return f;
}

void TfraFormatOption::refreshSample()
{
    const TFormatOption f = Current();
    QString out;
    try {
        out = FormatSQLText(SampleSQL, f);
    } catch (const std::exception& e) {
        // Only the preview: the sample is shown as written.
        DropError("formatOptions.sample", e);
        out = SampleSQL;
    }
    txtFormat->setPlainText(out);
    // Comma and AND placement only mean something with one item per line.
    const bool perLine = f.ItemReturn == 0;
    // The buttons' parent is their group box, so the whole box is greyed, caption included.
    for (const char* k : {"CommaPos", "AndPos"})
        for (QAbstractButton* b : radios.value(QString::fromLatin1(k))->buttons())
            b->parentWidget()->setEnabled(perLine);
}

} // namespace qv
