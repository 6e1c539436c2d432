#pragma once
// The test-data generator on SalesDemo's Products, end to end: the tools set-up with every box
// answered by `replies` in the box itself, and the settings file of an earlier run on Products
// removed before and after (no question about it unless a test writes one).
#include "editor/sqlmemo/qvmemo.h"
#include "services/globals.h"
#include "tools/generate/data_generate_window.h"
#include "tools/generate/generate_rules.h"
#include "box_replies_helper.h"
#include "tools_e2e_helper.h"

#include <QFile>
#include <QLineEdit>
#include <QTreeWidget>
#include <functional>

namespace qvtest {

// The generator's run question and the buttons of its questions.
inline const QString GenRunAsked = QString::fromUtf8("データを生成します。よろしいですか？");
inline const QString GenYes = QString::fromUtf8("はい(&Y)");
inline const QString GenNo = QString::fromUtf8("いいえ(&N)");

struct ProductsGeneratorE2E : ToolsE2E {
    using ToolsE2E::ToolsE2E;
    BoxReplies replies;
    QString settings;

    void SetUp() override
    {
        ToolsE2E::SetUp();
        qApp->removeEventFilter(&watch); // the boxes are answered by `replies`
        settings = qv::datagen::SettingsFileName(qv::DataDir(), conn->Server(), "SalesDemo", "dbo", "Products");
        QFile::remove(settings);
    }
    void TearDown() override
    {
        QFile::remove(settings);
        ToolsE2E::TearDown();
    }
    // Products with one generated value a row: ProductCode numbered from `first` by 1; the name,
    // the price and the flag fixed, the weight left to its default; `count` rows.
    static void ProductCodesFrom(qv::TfrmDataGenerate& g, const QString& first, const QString& count)
    {
        Choose(g, "ProductCode", QString::fromUtf8("連番"));
        Type(g.txtNumFrom, first);
        Type(g.txtMarume, "1");
        // Discontinued's fixed value starts as its default, ((0)).
        for (const auto& [column, value] : {std::pair{"Name", "N'x'"}, {"UnitPrice", "1"}, {"Discontinued", ""}}) {
            Choose(g, column, QString::fromUtf8("固定値"));
            g.txtVariable->setFocus();
            Keys(g.txtVariable, value);
        }
        Choose(g, "Weight", QString::fromUtf8("未指定"));
        Type(g.txtCount, count);
    }
    QString Said() const { return replies.texts.join("\n---\n") + "\n" + Faults(); }
    // The generator on Products, opened with the table window's 生成 command.
    void Generate(const std::function<void(qv::TfrmDataGenerate&)>& inside)
    {
        GenerateOn(QStringLiteral("Products"), inside);
    }
};

} // namespace qvtest
