#pragma once
// TfrmPrincipal: what the role, user and login windows add to the definition frame: the
// resource page "リソース" (the principal's permissions, objects/resource_page.*), the texts the
// windows answer with, the statements of an apply and the class-level permission script.
#include "tables/define_frame.h"

#include <functional>

class QIODevice;

namespace qv {

class TfraResource;

class TfrmPrincipal : public TfrmDefine {
    Q_OBJECT
public:
    QWidget* tabResource = nullptr;
    TfraResource* fraResource = nullptr;

    // New, in script mode or on the source page: the principal is (re-)created.
    virtual bool IsCreate() const;
    virtual QStringList GetSourceCreate() const = 0;
    virtual QStringList GetSourceAlter() const = 0;
    virtual QStringList GetSourceDrop() const = 0;
    // The permission statements of the resource page.
    virtual QStringList GetSourceGrant() const = 0;

protected:
    using TfrmDefine::TfrmDefine;

    // Adds the resource page, `margin` pixels around its frame; `permissions` lists the
    // permission names of a resource class. An edit of the page marks the window modified, a
    // change of what it lists reloads the window.
    void AddResourcePage(const std::function<const QStringList&(int)>& permissions, int margin);
    // Shows or hides a page; a current page that goes is replaced by the definition page.
    void SetPageVisible(QWidget* page, bool visible);
    // The apply: the DROP of a principal that is re-created, then the statements of the page
    // shown (the resource page's permissions, the source page's text, else the definition's
    // CREATE or ALTER).
    QStringList GetDDL() override;
    QStringList ScriptText(bool isDrop) override;
    // The resource page for any mode but definition, data and source.
    QWidget* PageForMode(TOpenMode mode) override;
    // The resource page's statements of a database principal (role, user) of `database`, with
    // the database switch in front when the text writes one (SwitchDatabase).
    QStringList DatabaseGrantText(const QString& principal, const QString& database) const;
    // The body of a GetScriptResource routine: loads the window in script mode and writes its
    // permission statements to the stream.
    void WriteGrantScriptTo(QIODevice& stream);
};

} // namespace qv
