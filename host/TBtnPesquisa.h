#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "host/TButtonFlat.h"

class TDataSource;

// The search button of a filter criterion. Associate is the control whose
// choice the button serves (the criterion's "Lista" radio): the button shows
// its caption in its accessible description. Title, DataSource, FieldCodigo
// and FieldNome describe the rows the button's picker offers; the screen's
// click handler does the picking.
class HOST_EXPORT TBtnPesquisa : public TButtonFlat {
    Q_OBJECT
public:
    explicit TBtnPesquisa(QWidget* parent = nullptr);
    TBtnPesquisa(const QString& name, QWidget* parent);

    QAbstractButton* Associate() const { return m_associate.data(); }
    void setAssociate(QAbstractButton* associate);

    QString Title;
    TDataSource* DataSource = nullptr;
    QString FieldCodigo;
    QString FieldNome;

private:
    QPointer<QAbstractButton> m_associate;
};
