// The four methods of KPU51200.rdmGerenciaProcessoUnidade over a real appserver
// with the demo data: exact arguments, exact packets, by-reference values.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "platform/core/TDateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace json = boost::json;
using namespace rpctest;

namespace {

// One demo server per backend for the whole suite: the methods only read.
struct DemoServer {
    // Declared before the server so that it is destroyed after it: the process is released while
    // its database still exists.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<AppServerProcess> server;
};

class AppServerMethodsTest : public ::testing::TestWithParam<Backend> {
protected:
    // Runs once after the suite's last test, releasing the servers there rather than when static
    // objects are destroyed at program exit.
    static void TearDownTestSuite() { servers().clear(); }

    // A function-local static, created on first use and shared by all tests of the suite, since
    // gtest builds a new fixture object for each test.
    static std::map<Backend, DemoServer>& servers() {
        static std::map<Backend, DemoServer> running;
        return running;
    }

    void SetUp() override {
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        // operator[] inserts an empty entry the first time a backend is seen, and the null server
        // in it marks that nothing has been started. Later tests with the same backend find the
        // running process and skip the setup.
        DemoServer& demo = servers()[GetParam()];
        if (!demo.server) {
            AppServerProcess::Options options;
            // SQLite leaves options.database at its default and demo.database null; PostgreSQL
            // gets a database of its own, held in the map for as long as the server.
            if (GetParam() == Backend::PostgreSQL) {
                demo.database = std::make_unique<TestDatabase>(GetParam());
                options.database = demo.database->url();
            }
            demo.server = std::make_unique<AppServerProcess>(options);
            demo.server->start();
        }
        // The client belongs to the single test, so no connection state is carried over even
        // though the server is shared.
        client = std::make_unique<TestHttpClient>(demo.server->port());
    }

    // Checks the echoed request id as well as the ok flag, then returns the whole response,
    // because some tests need refs besides the packet.
    json::value call(const std::string& body) {
        json::value response = client->call(kTarget, body);
        EXPECT_EQ(response.at("id"), 1);
        EXPECT_EQ(envelopeOf(response).at("ok"), true) << json::serialize(response);
        return response;
    }

    std::unique_ptr<TestHttpClient> client;
};

// Flattens the field list into "name:type:size " entries so that one string comparison covers
// names, types, sizes and order. The size is left out where the packet has none, as in
// "NRPROCESSOFILIAL:float ", and each entry ends in a space, which is why the expected strings do
// too.
std::string descriptors(const json::value& packet) {
    std::string text;
    for (const json::value& field : packet.at("fields").as_array()) {
        text += std::string(field.at("name").as_string()) + ":" + std::string(field.at("type").as_string());
        if (const json::value* size = field.as_object().if_contains("size"))
            text += ":" + std::to_string(size->as_int64());
        text += " ";
    }
    return text;
}

TEST_P(AppServerMethodsTest, GetGrupoFilialListsTheGroupsByCode) {
    const json::value packet = packetOf(call(request("GetGrupoFilial")));
    EXPECT_EQ(descriptors(packet), "CDGRUPFILI:string:10 NMGRUPFILI:string:40 ");
    // Comparing the serialized rows fixes the values, their order and the absence of extra rows in
    // a single check.
    EXPECT_EQ(json::serialize(packet.at("rows")),
              R"([["CENTRO","Regional Centro-Oeste"],["NORDESTE","Regional Nordeste"],)"
              R"(["SUDESTE","Regional Sudeste"],["SUL","Regional Sul"]])");
}

TEST_P(AppServerMethodsTest, GetFiliaisListsBranchesAndEchoesNoUnchangedReference) {
    const json::value all = call(request("GetFiliais", {ref("T"), ref("T")}));
    const json::value& packet = packetOf(all);
    EXPECT_EQ(descriptors(packet), "CDFILIAL:string:4 NMFILIAL:string:30 ");
    const json::array& rows = packet.at("rows").as_array();
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_EQ(rows.front().at(0), "0001");
    EXPECT_EQ(rows.back().at(0), "0012");
    EXPECT_EQ(all.at("result").at("refs"), json::object{}) << "references the method left unchanged stay home";

    const json::value south = call(request("GetFiliais", {ref(R"(["SUL"])"), ref("T")}));
    EXPECT_EQ(packetOf(south).at("rows").as_array().size(), 4u);
    EXPECT_EQ(south.at("result").at("refs"), json::object{});
}

TEST_P(AppServerMethodsTest, GetProcessoGivesValidityAsTextAndDates) {
    const json::value packet = packetOf(call(request("GetProcesso")));
    EXPECT_EQ(descriptors(packet), "COD:string:40 NMPROCESSOFILIAL:string:100 INICIO:string:10 FIM:string:10 "
                                   "NRPROCESSOFILIAL:float DTINIVIGENCIA:datetime DTFINVIGENCIA:datetime ");
    const json::array& rows = packet.at("rows").as_array();
    ASSERT_EQ(rows.size(), 8u);
    // Guards against a vacuous pass: without a process that has ended, the branch comparing FIM
    // with its date would not run at all.
    bool sawEnded = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const json::array& row = rows[i].as_array();
        // Row i must hold number i + 1, so the eight processes are 1 to 8 with no gaps as well as
        // in order.
        EXPECT_EQ(row.at(4).to_number<double>(), double(i + 1)) << "ordered by NRPROCESSOFILIAL";
        // Each date is sent twice, as text and as a number. Formatting column 5 must reproduce
        // INICIO in column 2, and column 6 must reproduce FIM in column 3; an open end is null in
        // the date column but an empty string in the text one.
        EXPECT_EQ(QString::fromUtf8(row.at(2).as_string().c_str()),
                  FormatDateTime(QStringLiteral("DD/MM/YYYY"), TDateTime(row.at(5).to_number<double>())));
        if (row.at(6).is_null()) {
            EXPECT_EQ(row.at(3), "") << "an open-ended process has an empty FIM";
        } else {
            sawEnded = true;
            EXPECT_EQ(QString::fromUtf8(row.at(3).as_string().c_str()),
                      FormatDateTime(QStringLiteral("DD/MM/YYYY"), TDateTime(row.at(6).to_number<double>())));
        }
    }
    EXPECT_TRUE(sawEnded) << "the demo data has a process whose validity ended";
}

TEST_P(AppServerMethodsTest, GetAtividadesForTodayShowsTheBranchLogInOrder) {
    const double today = Date().Value;
    const json::value response = call(activitiesRequest("0001", today, today));
    const json::value& packet = packetOf(response);
    EXPECT_EQ(descriptors(packet),
              "DTLOGATIVFILIAL:datetime DTPROCESSA:datetime NMATIVIDADEFILIAL:string:100 NMPROCESSOFILIAL:string:100 "
              "NMOPERCONCL:string:40 NMOPERVALID:string:40 DSLOGATIVFILIAL:string:4000 NMOPERATU:string:40 "
              "NMOPERADOR:string:40 DSGRUPOPER:string:30 DTCONCLUSAO:datetime DTVALIDACAO:datetime CDFILIAL:string:4 "
              "NRORDENAATIVIDADE:float NRATIVIDADEFILIAL:float NRRESPATIVFILIAL:float DTATUALIZACAO:datetime ");
    const json::array& rows = packet.at("rows").as_array();
    ASSERT_FALSE(rows.empty()) << "the default filter (today to today) must show activities";
    double previous = 0;
    for (const json::value& value : rows) {
        const json::array& row = value.as_array();
        const double at = row.at(0).to_number<double>();
        EXPECT_GE(at, previous) << "rows ordered by DTLOGATIVFILIAL";
        EXPECT_EQ(std::floor(at), today);
        EXPECT_EQ(row.at(12), "0001");
        EXPECT_NE(row.at(8).is_null(), row.at(9).is_null()) << "the responsible is an operator or a group";
        previous = at;
    }
    EXPECT_EQ(response.at("result").at("refs"), json::object{}) << "none of the eight references changed";
}

INSTANTIATE_TEST_SUITE_P(Backends, AppServerMethodsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
