// EmptyString, the message table and the option list: the text rules the
// screens rely on.
#include "host/EmptyString.h"
#include "host/OptionList.h"
#include "host/TMessages.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Blanks, tabs and line breaks alone count as no value, while blanks around a real text, as in "
// 0001 ", do not make it empty.
TEST(EmptyString, TellsTextsWithoutValue) {
    struct Case {
        const char* text;
        bool empty;
    } cases[] = {
        {"", true},      {" ", true},       {"   ", true}, {"\t \n", true},
        {"0001", false}, {" 0001 ", false}, {"T", false},  {"/", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EmptyString(QString::fromUtf8(c.text)), c.empty) << '"' << c.text << '"';
    // A null QString is a different state from the empty but non-null string that the first table
    // entry produces, so it needs its own check.
    EXPECT_TRUE(EmptyString(QString()));
}

TEST(TMessages, GivesTheTextAfterTheFirstBarWithItsLeadingBlank) {
    TMessages msg;
    // The line without a bar sits in the middle, so finding the keys after it means getting past
    // it without an error.
    msg.Messages = {QStringLiteral("GrupoFilialNInf| Grupo de filial deve ser informado"),
                    QStringLiteral("DataIni>DataFin|Data inicial não pode ser maior que a data final"),
                    QStringLiteral("linha sem barra"), QStringLiteral("ComBarra|a|b"), QStringLiteral("Vazio|")};
    EXPECT_EQ(msg.Msg(QStringLiteral("GrupoFilialNInf")), QStringLiteral(" Grupo de filial deve ser informado"));
    EXPECT_EQ(msg.Msg(QStringLiteral("DataIni>DataFin")),
              QStringLiteral("Data inicial não pode ser maior que a data final"));
    // Only the first bar separates key and text: "ComBarra|a|b" gives the key ComBarra and the
    // text a|b.
    EXPECT_EQ(msg.Msg(QStringLiteral("ComBarra")), QStringLiteral("a|b"));
    // A present key with no text returns an empty string, unlike an absent key, which throws.
    EXPECT_EQ(msg.Msg(QStringLiteral("Vazio")), QString());
    EXPECT_TRUE(msg.HasKey(QStringLiteral("Vazio")));
}

TEST(TMessages, AnAbsentKeyIsAnErrorNamingIt) {
    TMessages msg;
    msg.Messages = {QStringLiteral("Filial|Filial")};
    // Near misses of the key Filial: another case and a shorter prefix must both fail, as must an
    // unrelated word.
    for (const QString& key : {QStringLiteral("filial"), QStringLiteral("Filia"), QStringLiteral("linha")}) {
        try {
            msg.Msg(key);
            // ADD_FAILURE does not leave the test, so the remaining keys are still tried.
            ADD_FAILURE() << "no error for " << key.toStdString();
        } catch (const std::invalid_argument& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(key)) << e.what();
        }
    }
}

TEST(OptionList, FollowsTheThreeRules) {
    OptionList opcoes;
    EXPECT_EQ(opcoes.value(QStringLiteral("stFilial")), QString()) << "absent name reads empty";

    opcoes.setValue(QStringLiteral("stFilial"), QStringLiteral("T"));
    // The value holds an equals sign of its own, so reading the line back must split it at the
    // first one.
    opcoes.setValue(QStringLiteral("stProcesso"), QStringLiteral("[\"3\",\"a=b\"]"));
    EXPECT_EQ(opcoes.lines(),
              (QStringList{QStringLiteral("stFilial=T"), QStringLiteral("stProcesso=[\"3\",\"a=b\"]")}));
    EXPECT_EQ(opcoes.value(QStringLiteral("stProcesso")), QStringLiteral("[\"3\",\"a=b\"]"));

    opcoes.setValue(QStringLiteral("stFilial"), QStringLiteral("[\"0001\"]"));
    EXPECT_EQ(opcoes.lines().size(), 2) << "setting a present name replaces its line";
    // The replaced line also keeps its place ahead of stProcesso.
    EXPECT_EQ(opcoes.lines().first(), QStringLiteral("stFilial=[\"0001\"]"));

    opcoes.setValue(QStringLiteral("stFilial"), QString());
    EXPECT_EQ(opcoes.lines(), QStringList{QStringLiteral("stProcesso=[\"3\",\"a=b\"]")}) << "empty value removes";
    // Removing a name that is not there changes nothing and raises no error.
    opcoes.setValue(QStringLiteral("stAusente"), QString());
    EXPECT_EQ(opcoes.lines().size(), 1);

    EXPECT_EQ(opcoes.value(QStringLiteral("stprocesso")), QString()) << "names match exactly";
}

TEST(OptionList, RefusesLinesThatWouldNotReadBack) {
    OptionList opcoes;
    EXPECT_THROW(opcoes.setValue(QString(), QStringLiteral("x")), std::invalid_argument);
    // Stored as "a=b=x", this would read back as the name a with the value "b=x".
    EXPECT_THROW(opcoes.setValue(QStringLiteral("a=b"), QStringLiteral("x")), std::invalid_argument);
    EXPECT_THROW(opcoes.setValue(QStringLiteral("a"), QStringLiteral("x\ny")), std::invalid_argument);
    // A refused call must leave no partial line behind.
    EXPECT_TRUE(opcoes.isEmpty());
}
