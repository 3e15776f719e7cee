// The multi-selection picker's first keystroke over a long list: "p" typed
// into the filter box of a freshly opened picker over 12,000 operators, the
// narrowing and the paint of the list that follows it, against the floor of
// one frame without narrowing: the same key in a plain text box and the same
// list painted again. A fresh picker per call, built untimed. Time per call
// in ms; counters floor_ms, subject_ms and ratio per round.
//
//   build/bin/picker_bench [--rows N] [--rounds N] [--calls N] [Google Benchmark options]

#include "bench/BenchSupport.h"

#include "host/PesquisaLista.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TStringField.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDataSource.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <cstring>
#include <memory>
#include <string>

namespace {

int rowsAsked = 12000;

// Operators as the general database lists them: codes, and names of which
// about one in six holds a "p" somewhere.
QByteArray operatorPacket(int rows) {
    static const char* const first[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fabio", "Gisele", "Paulo"};
    static const char* const last[] = {"Souza", "Lima", "Dias", "Rocha", "Alves", "Costa", "Melo", "Nunes", "Ramos"};
    QJsonArray data;
    for (int i = 0; i < rows; ++i)
        data.append(QJsonArray{QStringLiteral("%1").arg(i, 6, 10, QLatin1Char(u'0')),
                               QStringLiteral("%1 %2 %3").arg(first[i % 8], last[(i / 8) % 9]).arg(i)});
    QJsonObject packet{{"fields", QJsonArray{QJsonObject{{"name", "CDOPERADOR"}, {"type", "string"}, {"size", 12}},
                                             QJsonObject{{"name", "NMOPERADOR"}, {"type", "string"}, {"size", 40}}}},
                       {"rows", data}};
    return QJsonDocument(packet).toJson(QJsonDocument::Compact);
}

void BM_FirstKeystroke(benchmark::State& state) {
    TClientDataSet operators;
    auto* code = new TStringField(&operators, QStringLiteral("CDOPERADOR"), 12);
    code->setDisplayLabel(QStringLiteral("Código"));
    code->setDisplayWidth(15);
    (new TStringField(&operators, QStringLiteral("NMOPERADOR"), 40))->setDisplayLabel(QStringLiteral("Nome"));
    operators.SetData(operatorPacket(rowsAsked));
    TDataSource source;
    source.SetDataSet(&operators);
    QLineEdit plain;
    plain.show();

    std::unique_ptr<TfrmPesquisaLista> picker;
    const auto openPicker = [&] {
        picker.reset();
        picker = std::make_unique<TfrmPesquisaLista>(
            &source, QStringLiteral("CDOPERADOR"), QStringLiteral("Operador de Conclusão"), false, QStringLiteral("T"));
        picker->show();
        QCoreApplication::processEvents();
        picker->grdLista->viewport()->repaint();
        plain.clear();
    };
    openPicker();
    int shown = -1;
    bench::alternate(
        state,
        [&] {
            QTest::keyClick(&plain, Qt::Key_P);
            picker->grdLista->viewport()->repaint();
        },
        [&] {
            QTest::keyClick(picker->edtFiltro, Qt::Key_P);
            picker->grdLista->viewport()->repaint();
            shown = picker->visibleRowCount();
        },
        openPicker);
    if (shown < 0 || shown == rowsAsked)
        state.SkipWithError("the keystroke did not narrow the list");
    state.counters["rows_shown"] = shown;
}

int takeIntOption(int& argc, char** argv, const char* name, int fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            const int value = std::stoi(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            return value;
        }
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TApplication application;
    rowsAsked = takeIntOption(argc, argv, "--rows", 12000);
    bench::Options options;
    options.rounds = takeIntOption(argc, argv, "--rounds", 9);
    options.callsPerRound = takeIntOption(argc, argv, "--calls", 10);
    benchmark::Initialize(&argc, argv);
    bench::asRounds(benchmark::RegisterBenchmark("BM_FirstKeystroke", BM_FirstKeystroke), options);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
