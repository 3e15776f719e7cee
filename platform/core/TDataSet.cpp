/*
 * Keeps a table's rows in m_store and moves a current row, m_current, over them. Fields register
 * while the dataset is closed, and each gets a slot, its column in m_store or m_calcStore. A
 * record being inserted or edited lives in m_buffer until Post writes it to the store; navigation
 * and Locate post it first. Calculated values come from OnCalcFields when a row is first asked for
 * them, then from a cache that is dropped when rows are loaded, posted or released.
 */
#include "platform/core/TDataSet.h"

#include "platform/core/NumberColumn.h"
#include "platform/core/StringColumn.h"

namespace {

// Calculated values are kept for the rows read recently, a dozen screens of a
// grid; past this many rows they start over, so scrolling a large table keeps
// memory bounded. Computing a row again costs microseconds.
constexpr int kCalcCacheRows = 512;

std::shared_ptr<Column> emptyColumn(const TField& field) {
    if (field.DataType() == ftString)
        return std::make_shared<StringColumn>();
    return std::make_shared<NumberColumn>(field.DataType() == ftDateTime);
}

// Runs a scope in another state and restores the previous one on the way out,
// also when the handler throws.
class StateScope {
public:
    // The state is written directly and not through setState, so computing a row emits no
    // stateChanged. m_saved is read in the initializer list, before the body overwrites the state.
    StateScope(TDataSetState& state, TDataSetState inner) : m_state(state), m_saved(state) { m_state = inner; }
    ~StateScope() { m_state = m_saved; }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    TDataSetState& m_state;
    TDataSetState m_saved;
};

}  // namespace

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
    // Fields are child objects destroyed after this; keep them from calling back.
    for (TField* field : std::as_const(m_fields))
        field->m_dataSet = nullptr;
}

QString TDataSet::name() const { return objectName().isEmpty() ? QStringLiteral("(sem nome)") : objectName(); }

void TDataSet::fail(const QString& message) const { throw EDatabaseError(message); }

// --- fields --------------------------------------------------------------

void TDataSet::registerField(TField* field) {
    if (Active())
        fail(QStringLiteral("Não é possível incluir o campo '%1' em '%2' aberto").arg(field->FieldName(), name()));
    if (FindField(field->FieldName()))
        fail(QStringLiteral("Campo '%1' duplicado em '%2'").arg(field->FieldName(), name()));
    m_fields.append(field);
    if (field->FieldKind() == fkData) {
        // Slots count separately per kind: fields registered as data, calculated, data get 0, 0,
        // 1.
        m_slot.push_back(static_cast<int>(m_dataFields.size()));
        m_dataFields.append(field);
    } else {
        m_slot.push_back(m_calcCount++);
    }
}

void TDataSet::unregisterField(TField* field) {
    // The store is shaped after the fields: drop the rows before the shape changes.
    if (Active())
        Close();
    m_fields.removeOne(field);
    m_dataFields.removeOne(field);
    // Fields after the removed one may move down a slot, so all are numbered anew, in the order
    // the store's columns take.
    m_slot.clear();
    m_calcCount = 0;
    int data = 0;
    for (TField* f : std::as_const(m_fields))
        m_slot.push_back(f->FieldKind() == fkData ? data++ : m_calcCount++);
}

TField* TDataSet::FindField(const QString& fieldName) const {
    for (TField* field : m_fields)
        if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return field;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& fieldName) const {
    TField* field = FindField(fieldName);
    if (!field)
        fail(QStringLiteral("Campo '%1' não encontrado em '%2'").arg(fieldName, name()));
    return field;
}

// --- opening and loading ---------------------------------------------------

ColumnStore TDataSet::emptyStore() const {
    ColumnStore store;
    for (const TField* field : m_dataFields)
        store.addColumn(emptyColumn(*field));
    return store;
}

void TDataSet::Open() {
    if (Active())
        return;
    checkCanOpen();
    if (m_store.columnCount() != static_cast<int>(m_dataFields.size()))
        m_store = emptyStore();
    activate();
}

void TDataSet::Close() {
    if (!Active())
        return;
    // Runs while the dataset is still active; the signals wait until the rows are released and the
    // state is dsInactive. A record not yet posted is lost, since activate clears m_buffer at the
    // next opening.
    releaseData();
    m_current = -1;
    m_bof = m_eof = true;
    setState(dsInactive);
    emit dataReset();
    emit currentRowChanged(-1);
}

void TDataSet::dropRows() {
    m_store = emptyStore();
    dropCalcValues();
}

void TDataSet::loadStore(ColumnStore store) {
    m_store = std::move(store);
    activate();
}

void TDataSet::activate() {
    // A load over an open dataset abandons a record being inserted or edited. Cursor and flags are
    // set before the first signal, so listeners can read the new rows at once.
    m_buffer.clear();
    dropCalcValues();
    m_current = m_store.rowCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    setState(dsBrowse);
    emit dataReset();
    emit currentRowChanged(m_current);
    if (m_current >= 0 && AfterScroll)
        AfterScroll(this);
}

void TDataSet::setState(TDataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void TDataSet::checkActive() const {
    if (!Active())
        fail(QStringLiteral("Operação não permitida: '%1' está fechado").arg(name()));
}

void TDataSet::checkBrowseMode() {
    checkActive();
    // Posting an insert changes the row count and m_current, so callers run this before they read
    // either.
    if (m_state == dsInsert || m_state == dsEdit)
        Post();
}

int TDataSet::RecordCount() const { return Active() ? m_store.rowCount() : 0; }

// --- navigation -------------------------------------------------------------

void TDataSet::moveTo(int row) {
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::SetRecNo(int recNo) {
    checkBrowseMode();
    if (recNo < 1 || recNo > m_store.rowCount())
        fail(QStringLiteral("Registro %1 fora do intervalo de '%2' (1 a %3)")
                 .arg(recNo)
                 .arg(name())
                 .arg(m_store.rowCount()));
    m_bof = m_eof = false;
    moveTo(recNo - 1);
}

void TDataSet::First() {
    checkBrowseMode();
    m_bof = true;
    m_eof = m_store.rowCount() == 0;
    if (!m_eof)
        moveTo(0);
}

void TDataSet::Last() {
    checkBrowseMode();
    m_eof = true;
    m_bof = m_store.rowCount() == 0;
    if (!m_bof)
        moveTo(m_store.rowCount() - 1);
}

void TDataSet::Next() {
    checkBrowseMode();
    // With 3 rows and m_current at 2, 2 + 1 >= 3 sets m_eof and stays on the last row, so a loop
    // until Eof handles that row once. With no rows, -1 + 1 >= 0 ends here too.
    if (m_current + 1 >= m_store.rowCount()) {
        m_eof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_current + 1);
}

void TDataSet::Prior() {
    checkBrowseMode();
    if (m_current <= 0) {
        m_bof = true;
        return;
    }
    m_bof = false;
    m_eof = false;
    moveTo(m_current - 1);
}

// --- locate -------------------------------------------------------------------

bool TDataSet::matches(const TField& field, const QVariant& cell, const QVariant& wanted,
                       TLocateOptions options) const {
    // Null matches null and nothing else, so a null cell does not equal a zero or an empty text.
    if (wanted.isNull() || cell.isNull())
        return wanted.isNull() && cell.isNull();
    if (field.DataType() != ftString)
        return field.floatOf(cell) == field.floatOf(wanted);
    const Qt::CaseSensitivity cs = (options & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString text = cell.toString();
    const QString key = wanted.toString();
    return (options & loPartialKey) ? text.startsWith(key, cs) : text.compare(key, cs) == 0;
}

bool TDataSet::Locate(const QString& fieldName, const QVariant& value, TLocateOptions options) {
    checkBrowseMode();
    const TField* field = FieldByName(fieldName);
    // A string key is compared as given, not cut to the field's size.
    const QVariant wanted = field->DataType() == ftString ? value : field->canonical(value);
    // Scans from row 0, not from the current row. On a calculated field, rows not yet cached are
    // computed on the way, and a scan longer than kCalcCacheRows restarts the cache.
    for (int row = 0; row < m_store.rowCount(); ++row) {
        if (!matches(*field, valueAt(row, field->Index()), wanted, options))
            continue;
        m_bof = m_eof = false;
        moveTo(row);
        return true;
    }
    return false;
}

// --- insert, edit, post ----------------------------------------------------------

void TDataSet::beginRecord(int insertAt) {
    // The store and m_current stay as they are until Post, so Cancel has just the buffer to
    // discard. Insert on row 2 sets m_insertAt to 2, where Post puts the new row.
    m_insertAt = insertAt;
    m_buffer.assign(m_fields.size(), QVariant());
    setState(dsInsert);
    if (AfterScroll)
        AfterScroll(this);
}

void TDataSet::Insert() {
    checkBrowseMode();
    beginRecord(m_current < 0 ? 0 : m_current);
}

void TDataSet::Append() {
    checkBrowseMode();
    beginRecord(m_store.rowCount());
}

void TDataSet::Edit() {
    checkActive();
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    if (m_current < 0)
        fail(QStringLiteral("'%1' não tem registro para alterar").arg(name()));
    m_buffer.clear();
    // Copied before the state changes, so an OnCalcFields handler that throws here leaves the
    // dataset browsing.
    for (TField* field : std::as_const(m_fields))
        m_buffer.push_back(valueAt(m_current, field->Index()));
    m_insertAt = -1;
    setState(dsEdit);
}

void TDataSet::Post() {
    if (m_state != dsInsert && m_state != dsEdit)
        fail(QStringLiteral("'%1' não está em modo de inclusão ou alteração").arg(name()));
    std::vector<QVariant> row;
    row.reserve(m_dataFields.size());
    // m_buffer has an entry per field, the store a column per data field. With fields data,
    // calculated, data, entries 0 and 2 make the row; what was set in a calculated field is not
    // stored.
    for (TField* field : std::as_const(m_dataFields))
        row.push_back(m_buffer[field->Index()]);
    m_buffer.clear();
    // Cached values are found by row number, which an insert shifts, and may depend on data that
    // an edit changes.
    dropCalcValues();
    const bool inserting = m_state == dsInsert;
    if (inserting) {
        m_store.insertRow(m_insertAt, row);
        m_current = m_insertAt;
    } else {
        m_store.setRow(m_current, row);
    }
    m_bof = m_eof = false;
    setState(dsBrowse);
    if (inserting) {
        // Emitted here and not through moveTo: an insert before row 0 leaves m_current at 0 though
        // it is now another record, and moveTo would stay silent. AfterScroll already ran in
        // beginRecord.
        emit rowInserted(m_current);
        emit currentRowChanged(m_current);
    } else {
        emit rowChanged(m_current);
    }
}

void TDataSet::Cancel() {
    if (m_state != dsInsert && m_state != dsEdit)
        return;
    // Noted before setState overwrites it. Cancelling an edit stays on the same row, so
    // AfterScroll runs just for an insert.
    const bool inserting = m_state == dsInsert;
    m_buffer.clear();
    setState(dsBrowse);
    if (inserting && AfterScroll)
        AfterScroll(this);  // back on the row that was current
}

// --- values ------------------------------------------------------------------------

QVariant TDataSet::storedValue(int row, const TField& field) const {
    const int slot = m_slot[field.Index()];
    if (field.FieldKind() == fkData)
        return m_store.value(row, slot);
    return m_calcStore.value(calcSlot(row), slot);
}

QVariant TDataSet::valueAt(int row, int fieldIndex) const {
    if (!Active() || row < 0 || row >= m_store.rowCount())
        return {};
    const TField& field = *m_fields.at(fieldIndex);
    // Inside OnCalcFields the calculated values of that row are still being made.
    if (row == m_calcRow && field.FieldKind() == fkCalculated)
        return (*m_calcTarget)[m_slot[fieldIndex]];
    return storedValue(row, field);
}

QString TDataSet::displayTextAt(int row, int fieldIndex) const {
    return m_fields.at(fieldIndex)->displayTextOf(valueAt(row, fieldIndex));
}

QVariant TDataSet::activeValue(const TField& field) const {
    switch (m_state) {
        case dsInactive: return {};
        // Inside OnCalcFields a field reads the row being computed, whichever row is current;
        // during an edit that means the stored row, not m_buffer.
        case dsCalcFields: return valueAt(m_calcRow, field.Index());
        case dsInsert:
        case dsEdit: return m_buffer[field.Index()];
        case dsBrowse: break;
    }
    return valueAt(m_current, field.Index());
}

void TDataSet::setActiveValue(const TField& field, const QVariant& canonicalValue) {
    // A handler may write calculated fields; a data field falls through to the check below and
    // fails, since dsCalcFields is neither insert nor edit.
    if (m_state == dsCalcFields && field.FieldKind() == fkCalculated) {
        (*m_calcTarget)[m_slot[field.Index()]] = canonicalValue;
        return;
    }
    if (m_state != dsInsert && m_state != dsEdit)
        fail(QStringLiteral("Campo '%1': '%2' não está em modo de inclusão ou alteração")
                 .arg(field.FieldName(), name()));
    m_buffer[field.Index()] = canonicalValue;
}

// --- calculated fields ----------------------------------------------------------------

ColumnStore TDataSet::emptyCalcStore() const {
    ColumnStore store;
    for (const TField* field : m_fields)
        if (field->FieldKind() == fkCalculated)
            store.addColumn(emptyColumn(*field));
    return store;
}

void TDataSet::dropCalcValues() const {
    m_calcStore = ColumnStore();
    m_calcSlot.clear();
}

// Where a row's calculated values are kept, computing them the first time.
int TDataSet::calcSlot(int row) const {
    if (m_calcSlot.size() != static_cast<std::size_t>(m_store.rowCount())) {
        dropCalcValues();
        m_calcSlot.assign(static_cast<std::size_t>(m_store.rowCount()), -1);
    }
    if (m_calcSlot[row] >= 0)
        return m_calcSlot[row];
    // Computed before a slot is chosen, because the handler may read calculated values of another
    // row and so fill the cache through a nested call. If row 7 reads row 6 with an empty cache,
    // row 6 takes slot 0 and row 7 slot 1. A handler that throws leaves nothing cached for its
    // row.
    const std::vector<QVariant> values = computeCalcValues(row);
    // With 512 rows kept, the store is emptied and the next row starts again at slot 0. m_calcSlot
    // must be reset with it, or rows computed earlier would point at other rows' values. The
    // column count differs after dropCalcValues, which leaves a store without columns.
    if (m_calcStore.rowCount() >= kCalcCacheRows || m_calcStore.columnCount() != m_calcCount) {
        m_calcStore = emptyCalcStore();
        m_calcSlot.assign(static_cast<std::size_t>(m_store.rowCount()), -1);
    }
    const int slot = m_calcStore.rowCount();
    m_calcStore.insertRow(slot, values);
    m_calcSlot[row] = slot;
    return slot;
}

std::vector<QVariant> TDataSet::computeCalcValues(int row) const {
    std::vector<QVariant> values(m_calcCount);
    if (!OnCalcFields || m_calcCount == 0)
        return values;
    auto* self = const_cast<TDataSet*>(this);  // the handler works on the dataset itself
    // Saved because computations nest when the handler reads another row's calculated values; the
    // outer one then resumes with its own row and target.
    const int savedRow = m_calcRow;
    std::vector<QVariant>* savedTarget = m_calcTarget;
    m_calcRow = row;
    m_calcTarget = &values;
    try {
        StateScope scope(self->m_state, dsCalcFields);
        OnCalcFields(self);
    } catch (...) {
        m_calcRow = savedRow;
        m_calcTarget = savedTarget;
        throw;
    }
    m_calcRow = savedRow;
    m_calcTarget = savedTarget;
    return values;
}

std::size_t TDataSet::storageBytes() const {
    return m_store.bytes() + m_calcStore.bytes() + m_calcSlot.capacity() * sizeof(int);
}
