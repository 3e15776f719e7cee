// Loading a 10,000-row activity packet: bare JSON parse against parse + SetData
// into the 21-field activity dataset (17 data fields, 4 calculated) plus one
// read of the rows a grid shows. Counters report the time ratio and the bytes
// the dataset keeps per packet byte.
#include <benchmark/benchmark.h>

#include <boost/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/TClientDataSet.h"

namespace {

constexpr int kRows = 10000;
constexpr int kVisibleRows = 25;

struct Column {
    const char* name;
    const char* type;
    int size;
};

// The activity packet's columns, in the dataset's order of its data fields.
const Column kColumns[] = {
    {"DTLOGATIVFILIAL", "datetime", 0},  {"DTPROCESSA", "datetime", 0},     {"NMATIVIDADEFILIAL", "string", 100},
    {"NMPROCESSOFILIAL", "string", 100}, {"NMOPERCONCL", "string", 40},     {"NMOPERVALID", "string", 40},
    {"DSLOGATIVFILIAL", "string", 4000}, {"NMOPERATU", "string", 40},       {"NMOPERADOR", "string", 40},
    {"DSGRUPOPER", "string", 30},        {"DTCONCLUSAO", "datetime", 0},    {"DTVALIDACAO", "datetime", 0},
    {"CDFILIAL", "string", 4},           {"NRORDENAATIVIDADE", "float", 0}, {"NRATIVIDADEFILIAL", "float", 0},
    {"NRRESPATIVFILIAL", "float", 0},    {"DTATUALIZACAO", "datetime", 0},
};

const char* const kTasks[] = {
    "Conferência do caixa diário",       "Fechamento do estoque da loja",     "Envio do movimento fiscal",
    "Conciliação de cartões de crédito", "Inventário rotativo de perecíveis", "Baixa de títulos a receber",
    "Atualização da tabela de preços",   "Transmissão do SPED fiscal",
};
const char* const kProcesses[] = {
    "Fechamento diário",
    "Rotinas fiscais",
    "Controle de estoque",
    "Financeiro da filial",
};
const char* const kOperators[] = {
    "MARIA APARECIDA DE SOUZA", "JOÃO CARLOS PEREIRA", "ANA PAULA GONÇALVES", "SUPERVISOR",
    "JOSÉ ANTÔNIO RIBEIRO",     "FERNANDA LIMA",
};
const char* const kGroups[] = {"GERÊNCIA", "FRENTE DE CAIXA", "ESTOQUE", "FISCAL"};
const char* const kNotes[] = {
    "",
    "Conferido sem divergências.",
    "Diferença de R$ 12,50 no caixa 3, justificada pelo operador no relatório do turno.",
    "Aguardando retorno da contabilidade sobre as notas de devolução emitidas na semana "
    "anterior; reprocessar após a confirmação do escritório regional.",
};

template <std::size_t N>
const char* pick(const char* const (&options)[N], std::mt19937& random) {
    return options[random() % N];
}

boost::json::value nameOrNull(const char* const* names, std::size_t count, std::mt19937& random) {
    if (random() % 4 == 0)
        return nullptr;
    return boost::json::string(names[random() % count]);
}

std::string makeActivityPacket() {
    std::mt19937 random(51200);
    boost::json::array fields;
    for (const Column& c : kColumns) {
        boost::json::object d{{"name", c.name}, {"type", c.type}};
        if (c.size > 0)
            d["size"] = c.size;
        fields.push_back(std::move(d));
    }
    boost::json::array rows;
    rows.reserve(kRows);
    const double day = 45600.0;
    for (int i = 0; i < kRows; ++i) {
        const double moment = day + i / 96.0 + (random() % 86400) / 86400.0;
        const bool concluded = random() % 3 != 0;
        rows.push_back(boost::json::array{
            moment, moment + 0.25, pick(kTasks, random), pick(kProcesses, random),
            concluded ? boost::json::value(pick(kOperators, random)) : boost::json::value(nullptr),
            nameOrNull(kOperators, std::size(kOperators), random), pick(kNotes, random), pick(kOperators, random),
            nameOrNull(kOperators, std::size(kOperators), random), pick(kGroups, random),
            concluded ? boost::json::value(moment + 0.5) : nullptr, moment + 0.75, "0001", static_cast<double>(i % 40),
            1000.0 + i, static_cast<double>(random() % 500), moment + 1.0});
    }
    return boost::json::serialize(boost::json::object{{"fields", fields}, {"rows", rows}});
}

const std::string& packetBytes() {
    static const std::string bytes = makeActivityPacket();
    return bytes;
}

bool emptyText(const QString& text) { return text.trimmed().isEmpty(); }

// The screen's display texts, computed as its OnCalcFields handler does.
void calcActivityFields(TDataSet* ds) {
    const QString operador = ds->FieldByName("NMOPERADOR")->AsString();
    ds->FieldByName("RESPONSAVEL")
        ->SetAsString(emptyText(operador) ? ds->FieldByName("DSGRUPOPER")->AsString() : operador);
    const std::pair<const char*, const char*> events[] = {
        {"CONCLUSAO", "NMOPERCONCL"}, {"VALIDACAO", "NMOPERVALID"}, {"ATUALIZACAO", "NMOPERATU"}};
    const char* const moments[] = {"DTCONCLUSAO", "DTVALIDACAO", "DTATUALIZACAO"};
    for (int i = 0; i < 3; ++i) {
        TField* out = ds->FieldByName(events[i].first);
        const QString who = ds->FieldByName(events[i].second)->AsString();
        if (emptyText(who)) {
            out->Clear();
            continue;
        }
        const TDateTime when = ds->FieldByName(moments[i])->AsDateTime();
        out->SetAsString(FormatDateTime("DD/MM/YYYY HH:MM:SS", when) + " - " + who);
    }
}

// The 21 fields in the screen's order: data and calculated fields interleaved.
std::unique_ptr<TClientDataSet> makeActivityDataSet() {
    auto cds = std::make_unique<TClientDataSet>();
    cds->setObjectName("cdsAtividades");
    const char* const order[] = {"DTLOGATIVFILIAL", "DTPROCESSA",        "NMATIVIDADEFILIAL", "NMPROCESSOFILIAL",
                                 "RESPONSAVEL",     "CONCLUSAO",         "NMOPERCONCL",       "VALIDACAO",
                                 "NMOPERVALID",     "DSLOGATIVFILIAL",   "ATUALIZACAO",       "NMOPERATU",
                                 "NMOPERADOR",      "DSGRUPOPER",        "DTCONCLUSAO",       "DTVALIDACAO",
                                 "CDFILIAL",        "NRORDENAATIVIDADE", "NRATIVIDADEFILIAL", "NRRESPATIVFILIAL",
                                 "DTATUALIZACAO"};
    for (const char* name : order) {
        const auto column = std::find_if(std::begin(kColumns), std::end(kColumns),
                                         [&](const Column& c) { return std::string(c.name) == name; });
        if (column == std::end(kColumns))
            new TStringField(cds.get(), name, 100, fkCalculated);
        else if (std::string(column->type) == "string")
            new TStringField(cds.get(), name, column->size);
        else if (std::string(column->type) == "datetime")
            new TDateTimeField(cds.get(), name);
        else
            new TFloatField(cds.get(), name);
    }
    cds->OnCalcFields = calcActivityFields;
    return cds;
}

std::shared_ptr<const boost::json::value> parsePacket() {
    return std::make_shared<const boost::json::value>(boost::json::parse(packetBytes()));
}

void readVisibleRows(const TDataSet& cds) {
    for (int row = 0; row < kVisibleRows; ++row)
        for (int field = 0; field < cds.Fields().size(); ++field)
            benchmark::DoNotOptimize(cds.displayTextAt(row, field));
}

void BM_Parse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePacket());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packetBytes().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_ParseAndLoad(benchmark::State& state) {
    const auto cds = makeActivityDataSet();
    using Clock = std::chrono::steady_clock;
    Clock::duration parseTime{}, totalTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto document = parsePacket();
        parseTime += Clock::now() - start;
        cds->SetData(toOleVariant(JsonDocumentRef(std::move(document))));
        readVisibleRows(*cds);
        totalTime += Clock::now() - start;
    }
    const double packet = static_cast<double>(packetBytes().size());
    state.counters["load_over_parse"] =
        std::chrono::duration<double>(totalTime) / std::chrono::duration<double>(parseTime);
    state.counters["packet_bytes_per_row"] = packet / kRows;
    state.counters["storage_bytes_per_row"] = static_cast<double>(cds->storageBytes()) / kRows;
    state.counters["storage_over_packet"] = static_cast<double>(cds->storageBytes()) / packet;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(packetBytes().size()));
}
BENCHMARK(BM_ParseAndLoad)->Unit(benchmark::kMillisecond);

// Heap the loaded dataset keeps once the parsed packet is gone, as malloc sees it.
void BM_RetainedHeap(benchmark::State& state) {
    double retained = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto cds = makeActivityDataSet();
        const std::size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        cds->SetData(toOleVariant(JsonDocumentRef(parsePacket())));
        readVisibleRows(*cds);
        state.PauseTiming();
        retained = static_cast<double>(mallinfo2().uordblks - before);
        cds.reset();
        state.ResumeTiming();
    }
    state.counters["heap_over_packet"] = retained / static_cast<double>(packetBytes().size());
    state.counters["heap_bytes_per_row"] = retained / kRows;
}
BENCHMARK(BM_RetainedHeap)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
