/*
 * Checks how dataset fields turn stored cells into text, dates and numbers, and how they take
 * values back. The fixture builds four fields on one closed dataset; a test then opens it with
 * load(), which feeds a one-row packet, or with CreateDataSet(), which starts it without rows.
 * Reads go through the field objects to the current row, while writes need Edit or Insert first
 * and are kept by Post.
 */
#include <gtest/gtest.h>

#include "platform/core/TClientDataSet.h"
#include "tests/platform/core/PacketBuilder.h"

namespace {

using boost::json::array;
using boost::json::value;

// A branch-like table with one field of each kind.
class FieldTest : public testing::Test {
protected:
    // The dataset gets its object name before the fields are made, as a field's own object name is
    // expected to start with it: cdsFiliais plus CDFILIAL. Creation order also decides Index, so
    // NRATIV, made fourth, has index 3.
    FieldTest() {
        cds.setObjectName("cdsFiliais");
        code = new TStringField(&cds, "CDFILIAL", 4);
        code->setEditMask(">aaaa;0; ");
        name = new TStringField(&cds, "NMFILIAL", 8);
        when = new TDateTimeField(&cds, "DTLOG");
        number = new TFloatField(&cds, "NRATIV");
    }

    // The packet allows NMFILIAL 30 characters but the field holds 8, so a longer name can arrive
    // and show which size wins. A list with fewer than four cells leaves the last fields null.
    void load(array cells) {
        cds.SetData(PacketBuilder()
                        .field("CDFILIAL", "string", 4)
                        .field("NMFILIAL", "string", 30)
                        .field("DTLOG", "datetime")
                        .field("NRATIV", "float")
                        .row(std::move(cells))
                        .packet());
    }

    TClientDataSet cds;
    TStringField* code;
    TStringField* name;
    TDateTimeField* when;
    TFloatField* number;
};

TEST_F(FieldTest, ReadsAsEmptyTextWhileTheDataSetIsClosed) {
    EXPECT_FALSE(cds.Active());
    EXPECT_EQ(code->AsString(), "");
    EXPECT_TRUE(code->IsNull());
    EXPECT_EQ(when->AsDateTime(), TDateTime(0.0));
    EXPECT_EQ(number->AsFloat(), 0.0);
}

TEST_F(FieldTest, TextOfEachKind) {
    // 38051 days after 30/12/1899 is 05/03/2004, and the fraction .5 is noon.
    load({"ab", "Matriz", 38051.5, 12.0});
    EXPECT_EQ(code->AsString(), "ab");
    EXPECT_EQ(code->DisplayText(), "AB  ") << "mask >aaaa;0; shows upper case, blanks as spaces";
    EXPECT_EQ(when->AsString(), "05/03/2004 12:00:00");
    EXPECT_EQ(number->AsString(), "12") << "a whole number shows no decimals";
    EXPECT_EQ(number->AsFloat(), 12.0);

    load({"0001", nullptr, 38051.0, 1.5});
    EXPECT_EQ(when->AsString(), "05/03/2004") << "no time of day: date only";
    EXPECT_EQ(number->AsString(), "1.5");
    EXPECT_TRUE(name->IsNull());
    EXPECT_EQ(name->AsString(), "");
}

TEST_F(FieldTest, NullCellsFromShortRowsAndNullsReadAsEmpty) {
    load({"0001"});
    EXPECT_TRUE(name->IsNull());
    EXPECT_TRUE(when->IsNull());
    EXPECT_EQ(when->AsString(), "");
    EXPECT_EQ(when->AsDateTime(), TDateTime(0.0)) << "no value reads as the zero point";
    EXPECT_EQ(FormatDateTime("DD/MM/YYYY HH:MM:SS", when->AsDateTime()), "30/12/1899 00:00:00");
}

TEST_F(FieldTest, StringsLongerThanTheSizeAreCut) {
    load({"0001", "Conclusão de tarefas", 0, 0});
    // The first 8 characters take 9 bytes in UTF-8, so a cut that counted bytes would split the
    // last letter.
    EXPECT_EQ(name->AsString(), "Conclusã") << "cut to 8 characters on load, accents kept whole";
    cds.Edit();
    name->SetAsString("Validação mensal");
    EXPECT_EQ(name->AsString(), "Validaçã") << "cut to 8 characters on set";
    cds.Post();
    EXPECT_EQ(name->AsString(), "Validaçã");
}

TEST_F(FieldTest, SettersConvertTextAndRejectBadValues) {
    // CreateDataSet opens the dataset with no rows, and Insert gives the setters a record to write
    // to.
    cds.CreateDataSet();
    cds.Insert();
    when->SetAsString("05/03/2004 14:07:09");
    // A comma is taken as the decimal mark here, although AsString writes 1.5 with a point.
    number->SetAsString("2,5");
    code->SetAsFloat(7);
    EXPECT_EQ(when->AsDateTime(), EncodeDateTime(2004, 3, 5, 14, 7, 9));
    EXPECT_EQ(number->AsFloat(), 2.5);
    EXPECT_EQ(code->AsString(), "7");
    try {
        number->SetAsString("doze");
        FAIL() << "bad number text must be refused";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.text().indexOf("NRATIV"), -1) << e.what();
    }
    EXPECT_EQ(number->AsFloat(), 2.5) << "a refused value leaves the field as it was";
    number->Clear();
    EXPECT_TRUE(number->IsNull());
    cds.Post();
    EXPECT_EQ(cds.RecordCount(), 1);
    EXPECT_EQ(code->AsString(), "7");
}

TEST_F(FieldTest, SettingOutsideInsertOrEditIsRefused) {
    load({"0001", "Matriz", 0, 0});
    // A loaded dataset is just browsing until Edit or Insert is called, so the setter throws and
    // the cell keeps its value.
    EXPECT_THROW(name->SetAsString("Filial"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "Matriz");
}

TEST_F(FieldTest, PropertiesAndDefaults) {
    name->setDisplayLabel("Nome");
    EXPECT_EQ(name->DisplayLabel(), "Nome");
    EXPECT_EQ(code->DisplayLabel(), "CDFILIAL") << "no label: the field name";
    EXPECT_EQ(name->DisplayWidth(), 8) << "no width: the size";
    name->setDisplayWidth(38);
    EXPECT_EQ(name->DisplayWidth(), 38);
    EXPECT_EQ(code->objectName(), "cdsFiliaisCDFILIAL");
    EXPECT_EQ(number->Index(), 3);
    EXPECT_EQ(cds.FieldByName("nmfilial"), name) << "field names are case-insensitive";
    EXPECT_EQ(cds.FindField("NADA"), nullptr);
    try {
        cds.FieldByName("NMOPERADOR");
        FAIL() << "an unknown field must throw";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.text().indexOf("NMOPERADOR"), -1) << e.what();
    }
}

}  // namespace
