/*
 * Creates the tables and fills them with made-up data: branches, operators, processes with their
 * activities, who answers for each activity, and a log going back a number of days.
 * fillDemoDatabase() runs it all in one transaction; Generator makes the rows in an order where
 * later tables can refer to earlier ones, and a BatchInserter per table sends them in batches.
 * Numbers that link tables are computed from positions in the constant arrays instead of being
 * read back from the database. The random engine has a fixed seed, so the same options give the
 * same rows.
 */
#include "db/DemoData.h"

#include "db/Schema.h"
#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Group {
    const char* code;
    const char* name;
};
struct Branch {
    const char* code;
    const char* name;
    const char* group;
};
struct Activity {
    const char* name;
};
enum class Schedule { Daily, Weekdays, Sometimes, Monthly, Weekly, Rarely };
struct Process {
    const char* code;
    const char* name;
    Schedule schedule;
    double hour;       // usual time of day
    int endedDaysAgo;  // 0 = still valid
    std::vector<Activity> activities;
};
struct Person {
    const char* code;
    const char* name;
};

const Group kBranchGroups[] = {
    {"CENTRO", "Regional Centro-Oeste"},
    {"NORDESTE", "Regional Nordeste"},
    {"SUDESTE", "Regional Sudeste"},
    {"SUL", "Regional Sul"},
};

// Position matters as well as the code: responsibleNumber() and staffOperator() work from the
// index, so a branch put in the middle changes the numbers and staff of those after it.
const Branch kBranches[] = {
    {"0001", "Porto Alegre - Centro", "SUL"},
    {"0002", "Caxias do Sul", "SUL"},
    {"0003", "Curitiba - Batel", "SUL"},
    {"0004", "Florianópolis", "SUL"},
    {"0005", "São Paulo - Paulista", "SUDESTE"},
    {"0006", "Campinas", "SUDESTE"},
    {"0007", "Rio de Janeiro - Centro", "SUDESTE"},
    {"0008", "Belo Horizonte - Savassi", "SUDESTE"},
    {"0009", "Recife - Boa Viagem", "NORDESTE"},
    {"0010", "Salvador - Pituba", "NORDESTE"},
    {"0011", "Fortaleza - Aldeota", "NORDESTE"},
    {"0012", "Brasília - Asa Sul", "CENTRO"},
};

// Numbers come from the order of this list: a process gets its index plus 1, and activities are
// counted straight through, so the first process has activities 1 and 2 and the second has 3, 4
// and 5. The last one is 14.
const std::vector<Process> kProcesses = {
    {"ABERTURA",
     "Abertura da loja",
     Schedule::Daily,
     7.5,
     0,
     {{"Conferir fundo de troco"}, {"Verificar sistemas de venda"}}},
    {"FECH-DIA",
     "Fechamento diário",
     Schedule::Daily,
     18.5,
     0,
     {{"Conferir caixa"}, {"Conciliar vendas com cartão"}, {"Enviar relatório de vendas"}}},
    {"RECEB-MERC",
     "Recebimento de mercadorias",
     Schedule::Weekdays,
     10.0,
     0,
     {{"Conferir nota fiscal de entrada"}, {"Armazenar mercadorias"}}},
    {"CTRL-EST",
     "Controle de estoque",
     Schedule::Sometimes,
     14.0,
     0,
     {{"Contagem cíclica de estoque"}, {"Ajustar divergências de estoque"}}},
    {"INV-MENSAL", "Inventário mensal", Schedule::Monthly, 9.0, 0, {{"Inventário geral"}, {"Aprovar inventário"}}},
    {"MANUT-PRED", "Manutenção predial", Schedule::Weekly, 11.0, 0, {{"Vistoria das instalações"}}},
    {"TREIN-EQP", "Treinamento de equipe", Schedule::Rarely, 15.0, 0, {{"Treinamento de atendimento"}}},
    {"AUDIT-INT", "Auditoria interna", Schedule::Monthly, 16.0, 365, {{"Auditoria de caixa"}}},
};

const Person kOperators[] = {
    {"ana.souza", "Ana Souza"},       {"bruno.lima", "Bruno Lima"},     {"carla.mendes", "Carla Mendes"},
    {"diego.rocha", "Diego Rocha"},   {"elisa.castro", "Elisa Castro"}, {"fabio.nunes", "Fábio Nunes"},
    {"gabi.reis", "Gabriela Reis"},   {"heitor.alves", "Heitor Alves"}, {"isabel.dias", "Isabel Dias"},
    {"joao.pereira", "João Pereira"}, {"karina.lopes", "Karina Lopes"}, {"lucas.melo", "Lucas Melo"},
    {"marina.costa", "Marina Costa"}, {"otavio.ramos", "Otávio Ramos"}, {"paula.ferraz", "Paula Ferraz"},
    {"renato.silva", "Renato Silva"},
};

const Person kOperatorGroups[] = {
    {"AT", "Atendimento"}, {"ES", "Estoque"},    {"FI", "Financeiro"},
    {"GE", "Gerência"},    {"MA", "Manutenção"}, {"TI", "Tecnologia da Informação"},
};

const char* const kObservations[] = {
    "Sem divergências",
    "Diferença de R$ 12,50 no caixa, justificada pelo operador",
    "Aguardando retorno do fornecedor",
    "Sistema lento pela manhã; chamado aberto com a TI",
    "Concluído dentro do prazo",
    "Refeito após conferência da gerência",
    "Mercadoria recebida com avaria parcial",
};

// In logRow(), slots 0 to 2 conclude work and slot 3 validates it. Those numbers are written out
// there, so change them together with this constant.
constexpr int kStaffPerBranch = 4;
constexpr int kOperatorCount = int(std::size(kOperators));
// A log row has 14 columns, so on SQLite a full batch binds 400 * 14 = 5600 values in one
// statement. That product has to stay under SQLite's limit on bound parameters.
constexpr int kRowsPerInsert = 400;

// Inserts rows in multi-row statements, all values bound.
// PostgreSQL gets each batch as one JSON parameter unpacked by
// json_populate_recordset: formatting thousands of separate values is what
// makes row inserts slow through its driver.
class BatchInserter {
public:
    // Keeps a reference to db, which must outlive the inserter. Destruction doesn't flush, so the
    // owner has to call flush() after the last add() or the rows still waiting are lost.
    BatchInserter(QSqlDatabase& db, SqlDialect dialect, QString table, QStringList columns)
        : m_db(db), m_dialect(dialect), m_table(std::move(table)), m_columns(std::move(columns)) {}

    void add(QVariantList row) {
        m_pending.append(std::move(row));
        if (m_pending.size() == kRowsPerInsert)
            flush();
    }

    // An empty batch returns at once, because a VALUES list can't be empty. The closing flush()
    // can therefore follow an add() that has just sent a full batch.
    void flush() {
        if (m_pending.isEmpty())
            return;
        QSqlQuery& query = statementFor(int(m_pending.size()));
        if (m_dialect == SqlDialect::PostgreSQL) {
            query.addBindValue(rowsAsJson());
        } else {
            // Values are bound row by row and column by column, the order of the question marks
            // from valuesInsert(). exec() starts the positions over, so a reused statement takes
            // the next batch from its first mark.
            for (const QVariantList& row : m_pending)
                for (const QVariant& value : row)
                    query.addBindValue(value);
        }
        if (!query.exec())
            throw DatabaseError(
                QStringLiteral("falha ao inserir em %1: %2").arg(m_table, query.lastError().text()).toStdString());
        m_rows += m_pending.size();
        m_pending.clear();
    }

    long long rows() const { return m_rows; }

private:
    QString rowsAsJson() const {
        boost::json::array rows;
        rows.reserve(size_t(m_pending.size()));
        for (const QVariantList& row : m_pending) {
            boost::json::object object;
            // PostgreSQL folds the unquoted column names of the INSERT to lower case, and
            // json_populate_recordset matches keys exactly; an upper-case key would be ignored and
            // its column left null.
            for (int i = 0; i < m_columns.size(); ++i)
                object[m_columns[i].toLower().toStdString()] = wire::toJson(row[i]);
            rows.emplace_back(std::move(object));
        }
        return QString::fromStdString(boost::json::serialize(rows));
    }

    // On SQLite the statement's text depends on the number of rows: 950 rows go as 400, 400 and
    // 150, the first statement prepared once and used twice, the last made for its size. On
    // PostgreSQL the single parameter holds a batch of any size, so m_full serves them all.
    QSqlQuery& statementFor(int rowCount) {
        if (m_dialect == SqlDialect::PostgreSQL) {
            if (!m_full)
                m_full =
                    prepare(QStringLiteral(
                                "INSERT INTO %1 (%2) SELECT %2 FROM json_populate_recordset(NULL::%1, CAST(? AS json))")
                                .arg(m_table, m_columns.join(QStringLiteral(", "))));
            return *m_full;
        }
        if (rowCount == kRowsPerInsert) {
            if (!m_full)
                m_full = prepare(valuesInsert(rowCount));
            return *m_full;
        }
        m_partial = prepare(valuesInsert(rowCount));
        return *m_partial;
    }

    // Two columns and three rows give "VALUES (?,?),(?,?),(?,?)".
    QString valuesInsert(int rowCount) const {
        const QString placeholders = '(' + QStringList(m_columns.size(), QStringLiteral("?")).join(',') + ')';
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QStringLiteral(", ")), QStringList(rowCount, placeholders).join(','));
    }

    std::unique_ptr<QSqlQuery> prepare(const QString& sql) {
        auto query = std::make_unique<QSqlQuery>(m_db);
        if (!query->prepare(sql))
            throw DatabaseError(QStringLiteral("falha ao preparar a inserção em %1: %2")
                                    .arg(m_table, query->lastError().text())
                                    .toStdString());
        return query;
    }

    QSqlDatabase& m_db;
    SqlDialect m_dialect;
    QString m_table;
    QStringList m_columns;
    QList<QVariantList> m_pending;
    std::unique_ptr<QSqlQuery> m_full;
    std::unique_ptr<QSqlQuery> m_partial;
    long long m_rows = 0;
};

class Generator {
public:
    Generator(QSqlDatabase& db, SqlDialect dialect, const DemoOptions& options)
        : m_db(db), m_dialect(dialect), m_options(options) {}

    // The order matters: insertProcesses() fills m_activities, which the last two steps read, and
    // parent rows go in before the rows that name them. Call it once per Generator, since a second
    // run would append the same activities again.
    DemoSummary run() {
        DemoSummary summary;
        summary.branchGroups = insertBranchGroups();
        summary.branches = insertBranches();
        summary.operators = insertPeople("OPERADOR", "CDOPERADOR", "NMOPERADOR", kOperators);
        summary.operatorGroups = insertPeople("GRUPOPER", "CDGRUPOPER", "DSGRUPOPER", kOperatorGroups);
        insertProcesses(summary);
        summary.responsibles = insertResponsibles();
        summary.logRows = insertLog();
        return summary;
    }

private:
    int insertBranchGroups() {
        BatchInserter insert(m_db, m_dialect, "GRUPOFILIAL", {"CDGRUPFILI", "NMGRUPFILI"});
        for (const Group& group : kBranchGroups)
            insert.add({QString::fromUtf8(group.code), QString::fromUtf8(group.name)});
        insert.flush();
        return int(insert.rows());
    }

    int insertBranches() {
        BatchInserter insert(m_db, m_dialect, "FILIAL", {"CDFILIAL", "NMFILIAL", "CDGRUPFILI"});
        for (const Branch& branch : kBranches)
            insert.add(
                {QString::fromUtf8(branch.code), QString::fromUtf8(branch.name), QString::fromUtf8(branch.group)});
        insert.flush();
        return int(insert.rows());
    }

    template <size_t N>
    int insertPeople(const char* table, const char* codeColumn, const char* nameColumn, const Person (&people)[N]) {
        BatchInserter insert(m_db, m_dialect, table, {codeColumn, nameColumn});
        for (const Person& person : people)
            insert.add({QString::fromUtf8(person.code), QString::fromUtf8(person.name)});
        insert.flush();
        return int(insert.rows());
    }

    void insertProcesses(DemoSummary& summary) {
        BatchInserter processes(
            m_db, m_dialect, "PROCESSOFILIAL",
            {"NRPROCESSOFILIAL", "CDPROCESSOFILIAL", "NMPROCESSOFILIAL", "DTINIVIGENCIA", "DTFINVIGENCIA"});
        BatchInserter activities(m_db, m_dialect, "ATIVIDADEFILIAL",
                                 {"NRATIVIDADEFILIAL", "NRPROCESSOFILIAL", "NMATIVIDADEFILIAL", "NRORDENAATIVIDADE"});
        const double today = std::floor(m_options.today.Value);
        const double start = today - m_options.days - 30;
        int activityNumber = 0;
        for (size_t p = 0; p < kProcesses.size(); ++p) {
            const Process& process = kProcesses[p];
            const int processNumber = int(p) + 1;
            const QVariant end =
                process.endedDaysAgo ? QVariant(today - process.endedDaysAgo) : QVariant(QMetaType::fromType<double>());
            processes.add(
                {processNumber, QString::fromUtf8(process.code), QString::fromUtf8(process.name), start, end});
            for (size_t a = 0; a < process.activities.size(); ++a) {
                ++activityNumber;
                m_activities.push_back({processNumber, activityNumber, int(a) + 1});
                activities.add(
                    {activityNumber, processNumber, QString::fromUtf8(process.activities[a].name), int(a) + 1});
            }
        }
        processes.flush();
        activities.flush();
        summary.processes = int(processes.rows());
        summary.activities = int(activities.rows());
    }

    // Computed the same way for RESPATIVFILIAL and for the log, so a log row can name its
    // responsible without a query. Branch index 1 and activity 14 give 214. Numbers stay unique
    // while activities are below 100: activity 101 of the first branch would be 201, the same as
    // activity 1 of the second.
    static int responsibleNumber(int branchIndex, int activityNumber) {
        return (branchIndex + 1) * 100 + activityNumber;
    }
    // Each branch starts three operators after the previous one, so neighbours share one: index 0
    // has operators 0 to 3, index 1 has 3 to 6. The remainder wraps at 16: index 5 has 15, 0, 1
    // and 2.
    static int staffOperator(int branchIndex, int slot) { return (branchIndex * 3 + slot) % kOperatorCount; }

    int insertResponsibles() {
        BatchInserter insert(m_db, m_dialect, "RESPATIVFILIAL",
                             {"NRRESPATIVFILIAL", "CDFILIAL", "NRATIVIDADEFILIAL", "CDOPERADOR", "CDGRUPOPER"});
        const QVariant none(QMetaType::fromType<QString>());
        for (int b = 0; b < int(std::size(kBranches)); ++b) {
            for (const auto& activity : m_activities) {
                // Odd activities get an operator and even ones a group, so exactly one of the two
                // columns is filled. At branch index 1, activity 5 has slot 5 % 4 = 1 and so
                // operator 4; activity 6 has group 6 / 2 % 6 = 3.
                const bool byGroup = activity.number % 2 == 0;
                const QVariant op = byGroup
                                        ? none
                                        : QVariant(QString::fromUtf8(
                                              kOperators[staffOperator(b, activity.number % kStaffPerBranch)].code));
                const QVariant group =
                    byGroup ? QVariant(QString::fromUtf8(
                                  kOperatorGroups[activity.number / 2 % std::size(kOperatorGroups)].code))
                            : none;
                insert.add({responsibleNumber(b, activity.number), QString::fromUtf8(kBranches[b].code),
                            activity.number, op, group});
            }
        }
        insert.flush();
        return int(insert.rows());
    }

    // Some schedules draw from m_random, and a weekend day ends the Weekdays test before its draw.
    // Adding, removing or reordering a draw shifts the values generated after it.
    bool scheduled(const Process& process, double day) {
        const QDate date = DateOf(TDateTime(day));
        const double today = std::floor(m_options.today.Value);
        // The end day itself still counts. A process that ended 365 days ago gets log rows only
        // when days is at least 366, as the oldest day is today - (days - 1).
        if (process.endedDaysAgo && day > today - process.endedDaysAgo)
            return false;
        switch (process.schedule) {
            case Schedule::Daily: return true;
            case Schedule::Weekdays: return date.dayOfWeek() <= 5 && chance(0.7);
            case Schedule::Sometimes: return chance(0.3);
            case Schedule::Monthly: return date.day() == 1;
            case Schedule::Weekly: return date.dayOfWeek() == 1;
            case Schedule::Rarely: return chance(0.04);
        }
        return false;
    }

    long long insertLog() {
        BatchInserter insert(m_db, m_dialect, "LOGATIVFILIAL",
                             {"NRLOGATIVFILIAL", "CDFILIAL", "NRATIVIDADEFILIAL", "NRRESPATIVFILIAL", "DTLOGATIVFILIAL",
                              "DTPROCESSA", "DSLOGATIVFILIAL", "CDOPERCONCL", "DTCONCLUSAO", "CDOPERVALID",
                              "DTVALIDACAO", "CDOPERATU", "DTATUALIZACAO", "NRORDENAATIVIDADE"});
        const double today = std::floor(m_options.today.Value);
        long long number = 0;
        for (int b = 0; b < int(std::size(kBranches)); ++b) {
            // Oldest day first, today last: with days = 3, d runs 2, 1, 0. Row numbers rise with
            // the day within a branch and go on rising when the next branch starts again at the
            // oldest day.
            for (int d = m_options.days - 1; d >= 0; --d) {
                const double day = today - d;
                for (int repeat = 0; repeat < m_options.scale; ++repeat) {
                    for (size_t p = 0; p < kProcesses.size(); ++p) {
                        const Process& process = kProcesses[p];
                        if (!scheduled(process, day))
                            continue;
                        for (const auto& activity : m_activities) {
                            if (activity.process != int(p) + 1)
                                continue;
                            // Both sides of day == today are whole numbers, so comparing the
                            // doubles is exact.
                            insert.add(logRow(++number, b, activity, process, day, repeat, day == today));
                        }
                    }
                }
            }
        }
        insert.flush();
        return insert.rows();
    }

    struct ActivityRef {
        int process;
        int number;
        int order;
    };

    // Builds a row in one of three states: open, concluded, or concluded and validated. The
    // updater and the update time follow the last step reached.
    QVariantList logRow(long long number, int b, const ActivityRef& activity, const Process& process, double day,
                        int repeat, bool isToday) {
        const double minute = 1.0 / (24 * 60);
        // The usual hour, plus 20 minutes per earlier activity, 7 per repeat (wrapping at 180) and
        // 0 to 14 at random. Hour 18.5, order 3, repeat 2 and a draw of 5 give 18:30 + 40 + 14 + 5
        // minutes = 19:29.
        const double logged = day + process.hour / 24 + (activity.order - 1) * 20 * minute +
                              (repeat * 7 % 180) * minute + int(m_random() % 15) * minute;
        const QVariant noText(QMetaType::fromType<QString>());
        const QVariant noDate(QMetaType::fromType<double>());
        auto staff = [&](int slot) { return QString::fromUtf8(kOperators[staffOperator(b, slot)].code); };

        QVariant concluder = noText, concluded = noDate, validator = noText, validated = noDate;
        QString updater = staff(int(m_random() % kStaffPerBranch));
        double updated = logged + 2 * minute;
        if (chance(isToday ? 0.5 : 0.9)) {
            const double at = logged + (10 + int(m_random() % 170)) * minute;
            concluder = staff(int(m_random() % 3));
            concluded = at;
            updater = concluder.toString();
            updated = at;
            // Nested so that a row is validated only once concluded, 30 to 599 minutes later.
            // Today's rows get lower chances in both tests, which leaves more of them open.
            if (chance(isToday ? 0.3 : 0.75)) {
                const double validatedAt = at + (30 + int(m_random() % 570)) * minute;
                validator = staff(3);
                validated = validatedAt;
                updater = validator.toString();
                updated = validatedAt;
            }
        }
        const QVariant observation =
            chance(0.5) ? QVariant(QString::fromUtf8(kObservations[m_random() % std::size(kObservations)])) : noText;
        // These values follow the column list in insertLog() one for one; a change in either needs
        // the same change in the other.
        return {number,          QString::fromUtf8(kBranches[b].code),
                activity.number, responsibleNumber(b, activity.number),
                logged,          logged + int(m_random() % 5) * minute,
                observation,     concluder,
                concluded,       validator,
                validated,       updater,
                updated,         activity.order};
    }

    // Compares a draw from 0 to 9999 with p * 10000: for p = 0.04, the 400 values below 400 give
    // true. It uses up one draw whatever the answer.
    bool chance(double p) { return double(m_random() % 10000) < p * 10000; }

    QSqlDatabase& m_db;
    SqlDialect m_dialect;
    DemoOptions m_options;
    std::mt19937 m_random{20240518};
    std::vector<ActivityRef> m_activities;
};

}  // namespace

// db must already be open. Creating the tables is part of the transaction, and both databases can
// undo that as well as the inserts, so a failure in either step is rolled back whole.
DemoSummary fillDemoDatabase(QSqlDatabase& db, SqlDialect dialect, const DemoOptions& options) {
    if (!db.transaction())
        throw DatabaseError(
            QStringLiteral("falha ao iniciar a transação: %1").arg(db.lastError().text()).toStdString());
    try {
        schema::create(db);
        // The Generator is a temporary and the inserters are locals of its methods, so their
        // prepared statements are gone before commit().
        DemoSummary summary = Generator(db, dialect, options).run();
        if (!db.commit())
            throw DatabaseError(
                QStringLiteral("falha ao gravar os dados: %1").arg(db.lastError().text()).toStdString());
        return summary;
    } catch (...) {
        db.rollback();
        throw;
    }
}
