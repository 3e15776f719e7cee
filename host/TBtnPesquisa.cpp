/*
 * Links a search button to its control, copying that control's caption into the accessible
 * description once, at association.
 */
#include "host/TBtnPesquisa.h"

TBtnPesquisa::TBtnPesquisa(QWidget* parent) : TButtonFlat(parent) {}

TBtnPesquisa::TBtnPesquisa(const QString& name, QWidget* parent) : TButtonFlat(name, parent) {}

void TBtnPesquisa::setAssociate(QAbstractButton* associate) {
    m_associate = associate;
    setAccessibleDescription(associate ? QStringLiteral("Pesquisar: %1").arg(associate->text()) : QString());
}
