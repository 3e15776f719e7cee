// GetFiliais and GetAtividades over a real appserver process: every selection
// a picker can write filters the answer as a user would expect, on SQLite and
// on PostgreSQL, with keys full of SQL metacharacters taken literally.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "platform/core/wire/SelectionString.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace rpctest;

namespace {

// Renders keys through the product's own wire formatter, so a key such as a'b;--% is quoted by the
// same rules a picker's selection gets. The bare text "T" is passed directly in the tests where a
// criterion should not restrict anything.
std::string sel(const QStringList& keys) { return wire::formatSelection(keys).toStdString(); }

// One column of the packet's rows, as text.
std::vector<std::string> column(const json::value& response, const char* field) {
    // Rows are positional arrays, so the field's index is looked up in the descriptors first. For
    // an unknown field the index ends at fields.size(): row.at() then throws if a row is that
    // short, while an empty packet simply gives an empty result.
    const json::value& packet = packetOf(response);
    const json::array& fields = packet.at("fields").as_array();
    size_t index = 0;
    while (index < fields.size() && fields[index].at("name") != field)
        ++index;
    std::vector<std::string> values;
    // Null becomes the marker "<null>" so that it stays distinct from an empty string. as_string()
    // throws on numbers, so date and number columns have to be read from the raw row instead.
    for (const json::value& row : packet.at("rows").as_array())
        values.emplace_back(row.at(index).is_null() ? "<null>" : std::string(row.at(index).as_string()));
    return values;
}

class AppServerFilterTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so the null pointers
        // left behind are not dereferenced by a test.
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
        database->createFixture();
        startServer();
    }

    void startServer(QStringList extraArgs = {}) {
        client.reset();
        server.reset();
        AppServerProcess::Options options = AppServerProcess::Options::over(database->url());
        options.extraArgs = std::move(extraArgs);
        server = std::make_unique<AppServerProcess>(options);
        server->start();
        client = std::make_unique<TestHttpClient>(server->port());
    }

    // Checks both levels of success: the protocol reply must hold "result", and the method's own
    // envelope must say ok. These are EXPECTs because ASSERT cannot be used in a function that
    // returns a value; a reply without "result" makes the next at() throw, which also fails the
    // test. Tests that expect a refusal use client->call directly.
    json::value call(const std::string& body) {
        json::value response = client->call(kTarget, body);
        EXPECT_TRUE(response.as_object().contains("result")) << json::serialize(response);
        EXPECT_EQ(response.at("result").at("return").at("ok"), true) << json::serialize(response);
        return response;
    }

    // Sends the nine arguments in wire order, the branch by value and the other eight by
    // reference. The result is each row's log text, which the fixture uses as a label (r1, r2 and
    // so on); order is kept, so comparing with a Rows value also checks the sorting.
    std::vector<std::string> activities(const std::string& branch, double first, double last,
                                        const std::string& processes, const char* concluded, const char* validated,
                                        const std::string& concluders, const std::string& validators,
                                        const std::string& responsibles) {
        return column(call(request("GetAtividades", {json::string(branch), ref(date(first)), ref(date(last)),
                                                     ref(json::string(processes)), ref(concluded), ref(validated),
                                                     ref(json::string(concluders)), ref(json::string(validators)),
                                                     ref(json::string(responsibles))})),
                      "DSLOGATIVFILIAL");
    }

    // Members are destroyed in reverse order: client, then server, then the database that the
    // server was using.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<AppServerProcess> server;
    std::unique_ptr<TestHttpClient> client;
};

using Rows = std::vector<std::string>;

TEST_P(AppServerFilterTest, BranchesByGroupAndBranchSelections) {
    struct Case {
        std::string groups, branches;
        Rows expected;
    };
    const Case cases[] = {
        {"T", "T", {"0001", "0002", "0003", "O'1%"}},
        {sel({"G1"}), "T", {"0001", "0002"}},
        {"T", sel({"0003", "0001"}), {"0001", "0003"}},
        {sel({"G1", "G2"}), sel({"0003", "O'1%"}), {"0003"}},
        {sel({"G2"}), sel({"0001"}), {}},
        {sel({"a'b;--%"}), "T", {"O'1%"}},
        {"T", sel({"O'1%"}), {"O'1%"}},
        {"T", sel({"0001' OR '1'='1", "%", "00%", ""}), {}},
        {sel({"g1"}), "T", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("groups " + c.groups + ", branches " + c.branches);
        const json::value response =
            call(request("GetFiliais", {ref(json::string(c.groups)), ref(json::string(c.branches))}));
        EXPECT_EQ(column(response, "CDFILIAL"), c.expected);
        EXPECT_EQ(response.at("result").at("refs"), json::object{}) << "unchanged references are not echoed";
    }
    EXPECT_EQ(column(call(request("GetFiliais", {ref("T"), ref("T")})), "NMFILIAL"),
              (Rows{"Filial Um", "Filial Dois", "Filial Três", "Filial Aspas"}));
}

TEST_P(AppServerFilterTest, ActivitiesByPeriodSituationAndLists) {
    const double d = kFixtureDay;
    struct Case {
        const char* what;
        double first, last;
        std::string processes;
        const char *concluded, *validated;
        std::string concluders, validators, responsibles;
        Rows expected;
    };
    // Dates are day numbers with the time as a fraction: d + 0.75 is 18:00 and d + 1.1 is 02:24 on
    // the next day, so that period still covers d and d + 1 in full. r1, r9 and r2 fall on the
    // first day, r6 and r3 on the second. Keys for the responsible carry a leading O for operator
    // or G for group, which is how OFI finds r3 and GFI finds r2; the concluding and validating
    // lists take bare operator codes. r4 needs a period reaching d + 2.
    const Case cases[] = {
        {"every criterion T: whole days, ordered by date then activity order",
         d,
         d + 1,
         "T",
         "T",
         "T",
         "T",
         "T",
         "T",
         {"r1", "r9", "r2", "r6", "r3"}},
        {"times of day in the period are ignored",
         d + 0.75,
         d + 1.1,
         "T",
         "T",
         "T",
         "T",
         "T",
         "T",
         {"r1", "r9", "r2", "r6", "r3"}},
        {"a single day", d, d, "T", "T", "T", "T", "T", "T", {"r1", "r9", "r2"}},
        {"first day after the last", d + 1, d, "T", "T", "T", "T", "T", "T", {}},
        {"processes by number", d, d + 1, sel({"2"}), "T", "T", "T", "T", "T", {"r3"}},
        {"process number written as decimal",
         d,
         d + 1,
         sel({"1.0"}),
         "T",
         "T",
         "T",
         "T",
         "T",
         {"r1", "r9", "r2", "r6"}},
        {"unknown process", d, d + 1, sel({"99"}), "T", "T", "T", "T", "T", {}},
        {"concluded", d, d + 1, "T", "S", "T", "T", "T", "T", {"r1", "r2", "r6"}},
        {"not concluded", d, d + 1, "T", "N", "T", "T", "T", "T", {"r9", "r3"}},
        {"validated", d, d + 1, "T", "T", "S", "T", "T", "T", {"r1", "r6"}},
        {"concluded, not validated", d, d + 1, "T", "S", "N", "T", "T", "T", {"r2"}},
        {"concluding operator", d, d + 1, "T", "T", "T", sel({"ana"}), "T", "T", {"r1", "r6"}},
        {"validating operator", d, d + 1, "T", "T", "T", "T", sel({"bia"}), "T", {"r1"}},
        {"operator key with quotes", d, d + 2, "T", "T", "T", sel({"o'r 1=1"}), "T", "T", {"r4"}},
        {"injection text is a literal key", d, d + 2, "T", "T", "T", sel({"' OR 1=1 --"}), "T", "T", {}},
        {"responsible operator", d, d + 1, "T", "T", "T", "T", "T", sel({"Oana"}), {"r1", "r9", "r6"}},
        {"responsible group, not the operator of the same code",
         d,
         d + 1,
         "T",
         "T",
         "T",
         "T",
         "T",
         sel({"GFI"}),
         {"r2"}},
        {"responsible operator, not the group of the same code",
         d,
         d + 1,
         "T",
         "T",
         "T",
         "T",
         "T",
         sel({"OFI"}),
         {"r3"}},
        {"operator and group together", d, d + 1, "T", "T", "T", "T", "T", sel({"GFI", "OFI"}), {"r2", "r3"}},
        {"everything at once", d, d + 1, sel({"1"}), "S", "S", sel({"ana"}), sel({"ana"}), sel({"Oana"}), {"r6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(activities("0001", c.first, c.last, c.processes, c.concluded, c.validated, c.concluders, c.validators,
                             c.responsibles),
                  c.expected);
    }
    // The branch is a plain value here, not a selection. r8 belongs to O'1% and is absent from all
    // the lists for 0001 above; the quoted condition and the empty text are codes that no row has.
    EXPECT_EQ(activities("O'1%", d, d + 1, "T", "T", "T", "T", "T", "T"), Rows{"r8"});
    EXPECT_EQ(activities("0001' OR '1'='1", d, d + 1, "T", "T", "T", "T", "T", "T"), Rows{});
    EXPECT_EQ(activities("", d, d + 1, "T", "T", "T", "T", "T", "T"), Rows{});
}

namespace {
// A selection of `count` keys: the real ones first, then made-up keys as long
// as the column allows (prefix + zero-padded number), so the request is as
// large as a list at that size can be.
std::string paddedSelection(const QStringList& real, int count, const QString& prefix, int width) {
    // The real keys count towards the total, so the result has exactly `count` keys unless there
    // were more real ones to begin with. For {"ana"}, prefix "op" and width 12 the padding runs
    // op0000000000, op0000000001 and so on.
    QStringList keys = real;
    for (int i = 0; keys.size() < count; ++i)
        keys << prefix + QString::number(i).rightJustified(width - int(prefix.size()), QLatin1Char('0'));
    return sel(keys);
}
}  // namespace

// One limit for the size of a selection, on every list of the widest call:
// GetAtividades with four lists at the limit fits the default request body
// and filters as the real keys alone would; one key more is refused, naming
// the argument.
TEST_P(AppServerFilterTest, ListsAtTheSelectionLimitPassAndOneKeyMoreIsRefused) {
    const double d = kFixtureDay;
    const int limit = wire::kMaxSelectionKeys;
    const auto body = [&](int responsibles) {
        return request("GetAtividades",
                       {"0001", ref(date(d)), ref(date(d + 1)),
                        ref(json::string(paddedSelection({"1"}, limit, QStringLiteral("1"), 10))), ref("T"), ref("T"),
                        ref(json::string(paddedSelection({"ana"}, limit, QStringLiteral("op"), 12))),
                        ref(json::string(paddedSelection({"bia"}, limit, QStringLiteral("op"), 12))),
                        ref(json::string(paddedSelection({"Oana"}, responsibles, QStringLiteral("Oop"), 13)))});
    };
    const std::string atTheLimit = body(limit);
    EXPECT_LE(atTheLimit.size(), 1024u * 1024u) << "four full lists must fit the default 1 MiB request body";
    EXPECT_EQ(column(call(atTheLimit), "DSLOGATIVFILIAL"),
              activities("0001", d, d + 1, sel({"1"}), "T", "T", sel({"ana"}), sel({"bia"}), sel({"Oana"})));

    const json::value refused = client->call(kTarget, body(limit + 1));
    ASSERT_TRUE(refused.as_object().contains("error")) << json::serialize(refused).substr(0, 300);
    EXPECT_EQ(refused.at("error").at("code"), -32602);
    const std::string message(refused.at("error").at("message").as_string());
    EXPECT_NE(message.find("stResponsavel"), std::string::npos) << message;
    EXPECT_NE(message.find("12.001 chaves, mais que o máximo de 12.000"), std::string::npos)
        << "how many keys came and how many may: " << message;
}

TEST_P(AppServerFilterTest, ActivityRowCarriesNamesOfOperatorsAndResponsible) {
    const double d = kFixtureDay;
    // One day of branch 0001 gives r1, r9 and r2 in that order, and the indexes below rely on it:
    // row 0 is r1 and row 2 is r2.
    const json::value response = call(request("GetAtividades", {"0001", ref(date(d)), ref(date(d)), ref("T"), ref("T"),
                                                                ref("T"), ref("T"), ref("T"), ref("T")}));
    EXPECT_EQ(column(response, "NMOPERADOR"), (Rows{"Ana", "Ana", "<null>"}));
    EXPECT_EQ(column(response, "NMOPERCONCL")[0], "Ana");
    EXPECT_EQ(column(response, "NMOPERVALID")[0], "Bia");
    EXPECT_EQ(column(response, "NMATIVIDADEFILIAL")[0], "Atividade A");
    EXPECT_EQ(column(response, "NMPROCESSOFILIAL")[0], "Processo Um");
    // The raw rows are needed because column() turns null into text and cannot read the numeric
    // date in column 0.
    const json::array& rows = response.at("result").at("return").at("data").at(0).at("rows").as_array();
    const json::array& group = rows.at(2).as_array();  // r2: responsible is the group FI
    EXPECT_EQ(group.at(8), nullptr) << "NMOPERADOR is null when a group is responsible";
    EXPECT_EQ(group.at(9), "Financeiro");
    EXPECT_EQ(group.at(11), nullptr) << "DTVALIDACAO is null when not validated";
    EXPECT_EQ(rows.at(0).at(0).to_number<double>(), d);
}

// Neither engine compares a NUL literally (SQLite matched "0001\0x" to 0001;
// PostgreSQL text cannot hold one): it is refused before any query.
TEST_P(AppServerFilterTest, ANulInAKeyIsAnInvalidArgument) {
    // The NUL is added as a QChar so that it becomes part of the string, giving a six-character
    // key that begins like the real branch 0001.
    const std::string nulKey = sel({QStringLiteral("0001") + QChar(0) + QStringLiteral("x")});
    const double d = kFixtureDay;
    struct Case {
        std::string body;
        const char* argument;
    };
    // Messages number arguments and keys from 1, unlike refs, which counts from 0. In the last
    // case the first key is valid, so the message must point at key 2. The explicit length 6 in
    // the branch case matters: built from the bare literal, the string would end at the NUL and
    // become the valid branch 0001.
    const Case cases[] = {
        {request("GetFiliais", {ref("T"), ref(json::string(nulKey))}), "argumento 2 (stFilial): a chave 1"},
        {request("GetFiliais", {ref(json::string(nulKey)), ref("T")}), "argumento 1 (stGrupoFilial): a chave 1"},
        {request("GetAtividades", {json::string(std::string("0001\0x", 6)), ref(date(d)), ref(date(d)), ref("T"),
                                   ref("T"), ref("T"), ref("T"), ref("T"), ref("T")}),
         "argumento 1 (CDFILIAL)"},
        {request("GetAtividades",
                 {"0001", ref(date(d)), ref(date(d)), ref("T"), ref("T"), ref("T"),
                  ref(json::string(sel({"ana", QStringLiteral("ana") + QChar(0)}))), ref("T"), ref("T")}),
         "argumento 7 (stOperConcl): a chave 2"},
    };
    for (int round = 0; round < 20; ++round)  // many, so a dropped connection per call would show in the log
        for (const Case& c : cases) {
            SCOPED_TRACE(c.body);
            const json::value response = client->call(kTarget, c.body);
            ASSERT_TRUE(response.as_object().contains("error")) << json::serialize(response);
            EXPECT_EQ(response.at("error").at("code"), -32602);
            const std::string message(response.at("error").at("message").as_string());
            EXPECT_NE(message.find(c.argument), std::string::npos) << message;
            EXPECT_NE(message.find("NUL"), std::string::npos) << message;
        }
    // After 80 refusals (20 rounds of 4 cases) the same server must still answer an ordinary
    // query, and the log is read last so that it covers all of them.
    EXPECT_EQ(column(call(request("GetFiliais", {ref("T"), ref(json::string(sel({"0001"})))})), "CDFILIAL"),
              Rows{"0001"});
    EXPECT_FALSE(server->log().contains(QStringLiteral("indisponível"))) << server->log().toStdString();
}

TEST_P(AppServerFilterTest, RepliesStayWithinTheirByteBudget) {
    // The fixture's branches are about 250 bytes of reply, its activities of a day about 1,000.
    startServer({"--max-reply", "1024", "--max-batch-reply", "1200"});
    const double d = kFixtureDay;
    const json::value tooLarge =
        client->call(kTarget, request("GetAtividades", {"0001", ref(date(d)), ref(date(d + 2)), ref("T"), ref("T"),
                                                        ref("T"), ref("T"), ref("T"), ref("T")}));
    ASSERT_TRUE(tooLarge.as_object().contains("error")) << json::serialize(tooLarge);
    // -32001 lies in the range JSON-RPC leaves to servers for their own errors, which sets an
    // oversized reply apart from bad arguments.
    EXPECT_EQ(tooLarge.at("error").at("code"), -32001);
    EXPECT_NE(std::string(tooLarge.at("error").at("message").as_string()).find("limite de 1024 bytes por chamada"),
              std::string::npos)
        << json::serialize(tooLarge);

    const std::string branches = request("GetFiliais", {ref("T"), ref("T")});
    const json::value batch =
        client->call(kTarget, "[" + branches + "," + branches + "," + branches + "," + branches + "," + branches + "]");
    const json::array& replies = batch.as_array();
    ASSERT_EQ(replies.size(), 5u);
    // Counts the successes at the head of the batch. Everything after the first refusal must be
    // refused too, which the loop below checks.
    size_t served = 0;
    while (served < replies.size() && replies[served].as_object().contains("result"))
        ++served;
    // At about 250 bytes each, four replies take some 1,000 of the 1,200 bytes and a fifth would
    // pass the budget, hence at most 4. The lower bound of 2 leaves slack for the exact size of a
    // reply.
    EXPECT_GE(served, 2u) << json::serialize(batch);
    EXPECT_LE(served, 4u) << "the batch's replies must stop at its budget";
    for (size_t i = served; i < replies.size(); ++i)
        EXPECT_EQ(replies[i].at("error").at("code"), -32001) << json::serialize(replies[i]);
    // The same statement again, for a branch without rows: it fits.
    EXPECT_EQ(activities("9999", d, d + 2, "T", "T", "T", "T", "T", "T"), Rows{})
        << "a query stopped at the budget must leave its statement usable";
}

// The generator puts the backend's name at the end of each test name, where the default would be a
// bare index.
INSTANTIATE_TEST_SUITE_P(Backends, AppServerFilterTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
