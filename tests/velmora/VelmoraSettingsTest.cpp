// velmora's settings record, its ini rack and the exchange with the main
// form: values through a write and a read, the energy list, the element map
// and the vibration display.
#include "core/LwBarnXml.h"
#include "apps/velmora/app/MainForm.h"
#include "apps/velmora/app/MainWindow.h"
#include "apps/velmora/app/SimulationSettings.h"
#include "ErrorText.h"
#include "ReferenceConstants.h"
#include "VelmoraAppSupport.h"

#include "ui_MainWindow.h"

#include <QGraphicsTextItem>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <set>

namespace {
namespace VelmoraSettingsTestFile {

std::string WriteRack(SimulationSettings& s)
{
    LwBarnXml doc("w");
    s.LoadSave(doc, "velmor");
    std::string text;
    doc.ToString(text);
    return text;
}

void ReadRack(SimulationSettings& s, const std::string& text)
{
    LwBarnXml doc("r");
    doc.FromString(text);
    s.LoadSave(doc, "velmor");
}

TEST(VelmoraSettings, IniRackKeepsItsKeysThroughAWriteAndARead)
{
    SimulationSettings written;
    written.CurrentMapTabIndex_ = 2;
    written.Temperature_K_ = 295.5;
    written.IsUseAnomalous_ = true;
    written.IsUseUiso_ = true;
    written.PhotonEnergyList_keV = {12.3456789, 0.015};
    written.ListElementRow_ = {{"A&<b", 1.5, -0.25, 470}, {"O", 0, 0.1, 0}};
    const std::string text = WriteRack(written);
    EXPECT_NE(text.find("<i>12.3457</i>"), std::string::npos) << text;
    EXPECT_NE(text.find("<i>0.015</i>"), std::string::npos) << text;

    SimulationSettings read;
    ReadRack(read, text);
    EXPECT_EQ(read.CurrentMapTabIndex_, 2);
    EXPECT_EQ(read.Temperature_K_, 295.5);
    EXPECT_TRUE(read.IsUseAnomalous_);
    EXPECT_FALSE(read.IsUseDebye_);
    EXPECT_TRUE(read.IsUseUiso_);
    EXPECT_EQ(read.PhotonEnergyList_keV, (std::vector<double>{12.3457, 0.015}));
    ASSERT_EQ(read.ListElementRow_.size(), 2u);
    EXPECT_EQ(read.ListElementRow_[0].Element, "A&<b");
    EXPECT_EQ(read.ListElementRow_[0].F2, -0.25);
    EXPECT_EQ(read.ListElementRow_[0].Debye_K_, 470.0);
    EXPECT_EQ(read.ListElementRow_[1].F1, 0.0);
}

// The values of every element given so far go through the ini file; a file
// without them (written before they were kept) takes them from its rows.
TEST(VelmoraSettings, ElementValuesAreKeptPerElementThroughTheIni)
{
    SimulationSettings written;
    written.ListElementRow_ = {{"Na", 0.125, 0, 158}, {"Cl", 0, 0.25, 0}};
    written.ElementValues_["Cu"] = {"Cu", -2.5, 0.5, 300};
    written.ElementValues_["Na"] = {"Na", 9, 9, 9};  // older than the row
    SimulationSettings read;
    ReadRack(read, WriteRack(written));
    ASSERT_EQ(read.ElementValues_.size(), 3u);
    const ElementRow& cu = read.ElementValues_.at("Cu");
    EXPECT_EQ(cu.F1, -2.5);
    EXPECT_EQ(cu.F2, 0.5);
    EXPECT_EQ(cu.Debye_K_, 300.0);
    EXPECT_EQ(read.ElementValues_.at("Na").F1, 0.125);
    EXPECT_EQ(read.ElementValues_.at("Cl").F2, 0.25);
    ASSERT_EQ(read.ListElementRow_.size(), 2u);
    EXPECT_EQ(read.ListElementRow_[0].Element, "Na");

    SimulationSettings older;
    ReadRack(older, "<velmor><Anormalous><i><Element>Fe</Element><F1>-1.5</F1><F2>0.5</F2>"
                    "<Debye_K_>470</Debye_K_></i><i><Element></Element></i></Anormalous></velmor>");
    ASSERT_EQ(older.ElementValues_.size(), 1u);
    EXPECT_EQ(older.ElementValues_.at("Fe").F1, -1.5);
    EXPECT_EQ(older.ElementValues_.at("Fe").Debye_K_, 470.0);
    ASSERT_EQ(older.ListElementRow_.size(), 2u);
}

// Hand-edited values: a number that is no finite number (or a negative
// Debye temperature) costs only its own field, which starts from 0; the
// other fields of its entry and the rest of the rack are used. A second
// entry of an element is not used. Each is named once.
TEST(VelmoraSettings, UnusableIniValuesCostOnlyTheirFields)
{
    SimulationSettings s;
    s.Temperature_K_ = 0;
    ReadRack(s, "<velmor><Temperature_K_>1e999</Temperature_K_><IsUseAnomalous_>true</IsUseAnomalous_>"
                "<Anormalous>"
                "<i><Element>Fe</Element><F1>nan</F1><F2>0.5</F2><Debye_K_>470</Debye_K_></i>"
                "<i><Element>Cu</Element><F1>-2.5</F1><F2>0.5</F2><Debye_K_>inf</Debye_K_></i>"
                "</Anormalous><ElementValues>"
                "<i><Element>Cu</Element><F1>-2.5</F1><F2>0.5</F2><Debye_K_>inf</Debye_K_></i>"
                "<i><Element>Ni</Element><F1>1</F1><F2>abc</F2><Debye_K_>-5</Debye_K_></i>"
                "<i><Element>Zn</Element><F1>-2</F1><F2>0.5</F2><Debye_K_>327</Debye_K_></i>"
                "<i><Element>Zn</Element><F1>7</F1><F2>7</F2><Debye_K_>7</Debye_K_></i>"
                "<i><Element>Cr</Element><F1> 1.5 </F1><F2>+2</F2><Debye_K_>-0</Debye_K_></i>"
                "</ElementValues></velmor>");
    EXPECT_EQ(
        s.UnusedIniEntries_,
        (std::vector<std::string>{
            "Temperature_K_ \"1e999\" is not a finite number",
            "\"Anormalous\" entry 1 (Fe): F1 \"nan\" is not a finite number",
            "\"Anormalous\" entry 2 (Cu): Debye_K_ \"inf\" is not a finite number",
            "\"ElementValues\" entry 1 (Cu): Debye_K_ \"inf\" is not a finite number",
            "\"ElementValues\" entry 2 (Ni): F2 \"abc\" is not a finite number; Debye_K_ \"-5\" is negative",
            "\"ElementValues\" entry 4 (Zn): a second entry of Zn (the first one is taken)"}));
    // The keys after an unusable one are read.
    EXPECT_EQ(s.Temperature_K_, 0.0);
    EXPECT_TRUE(s.IsUseAnomalous_);
    struct Expected
    {
        const char* element;
        double f1, f2, debye;
    };
    const Expected rows[] = {{"Fe", 0, 0.5, 470}, {"Cu", -2.5, 0.5, 0}};
    ASSERT_EQ(s.ListElementRow_.size(), 2u);
    const Expected values[] = {
        {"Cr", 1.5, 2, 0}, {"Cu", -2.5, 0.5, 0}, {"Fe", 0, 0.5, 470}, {"Ni", 1, 0, 0}, {"Zn", -2, 0.5, 327}};
    ASSERT_EQ(s.ElementValues_.size(), std::size(values));
    for (std::size_t i = 0; i < std::size(rows) + std::size(values); ++i) {
        const bool row = i < std::size(rows);
        const Expected& e = row ? rows[i] : values[i - std::size(rows)];
        SCOPED_TRACE(std::string(row ? "row " : "value ") + e.element);
        const ElementRow& got = row ? s.ListElementRow_[i] : s.ElementValues_.at(e.element);
        EXPECT_EQ(got.Element, e.element);
        EXPECT_EQ(got.F1, e.f1);
        EXPECT_EQ(got.F2, e.f2);
        EXPECT_EQ(got.Debye_K_, e.debye);
    }
    // Nothing unusable goes back into the file.
    const std::string written = WriteRack(s);
    EXPECT_EQ(written.find("inf"), std::string::npos) << written;
    EXPECT_EQ(written.find("nan"), std::string::npos) << written;

    // A later read that uses everything names nothing.
    ReadRack(s,
             "<velmor><Temperature_K_>300</Temperature_K_><ElementValues><i><Element>Fe</Element><F1>1</F1>"
             "<F2>2</F2><Debye_K_>3</Debye_K_></i></ElementValues></velmor>");
    EXPECT_TRUE(s.UnusedIniEntries_.empty());
    EXPECT_EQ(s.Temperature_K_, 300.0);
}

// An energy of the list that is no finite number costs only itself and is
// named, as every other number of the ini; it never becomes another number.
TEST(VelmoraSettings, UnusableEnergiesCostOnlyThemselves)
{
    SimulationSettings s;
    ReadRack(s, "<velmor><PhotonEnergyList_keV><i>10</i><i>inf</i><i>abc</i><i>1e999</i><i>-0</i><i>12</i>"
                "</PhotonEnergyList_keV></velmor>");
    EXPECT_EQ(s.PhotonEnergyList_keV, (std::vector<double>{10, -0.0, 12}));
    EXPECT_EQ(s.UnusedIniEntries_,
              (std::vector<std::string>{"PhotonEnergyList_keV entry 2 \"inf\" is not a finite number",
                                        "PhotonEnergyList_keV entry 3 \"abc\" is not a finite number",
                                        "PhotonEnergyList_keV entry 4 \"1e999\" is not a finite number"}));
}

// A tab index that is no whole number costs only itself and is named; a
// stream's reading would make "abc" tab 0 and "1e999" tab 1.
TEST(VelmoraSettings, UnusableTabIndexKeepsTheTab)
{
    const struct
    {
        const char* text;
        int tab;
    } cases[] = {{"2", 2}, {"abc", 4}, {"1e999", 4}, {"1.5", 4}, {"-1", 4}, {"99999999999", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SimulationSettings s;
        ReadRack(s,
                 std::string("<velmor><CurrentMapTabIndex_>") + c.text + "</CurrentMapTabIndex_></velmor>");
        EXPECT_EQ(s.CurrentMapTabIndex_, c.tab);
        const std::vector<std::string> told =
            c.tab == 4 ? std::vector<std::string>{std::string("CurrentMapTabIndex_ \"") + c.text +
                                                  "\" is not a tab number (a whole number from 0)"}
                       : std::vector<std::string>{};
        EXPECT_EQ(s.UnusedIniEntries_, told);
    }
}

TEST(VelmoraSettings, MissingKeysKeepTheirValuesAndAnEmptyListEmpties)
{
    SimulationSettings s;
    ReadRack(s, "<velmor><Temperature_K_>10</Temperature_K_><IsUseDebye_>maybe</IsUseDebye_></velmor>");
    EXPECT_EQ(s.Temperature_K_, 10.0);
    EXPECT_FALSE(s.IsUseDebye_);
    EXPECT_EQ(s.PhotonEnergyList_keV, std::vector<double>{12.0});
    EXPECT_EQ(s.ListElementRow_.size(), 6u);
    EXPECT_EQ(s.CurrentMapTabIndex_, 4);
    ReadRack(s, "<velmor><PhotonEnergyList_keV></PhotonEnergyList_keV><Anormalous></Anormalous></velmor>");
    EXPECT_TRUE(s.PhotonEnergyList_keV.empty());
    EXPECT_TRUE(s.ListElementRow_.empty());
    // A document without the rack changes nothing.
    LwBarnXml doc("r");
    doc.FromString("<other></other>");
    EXPECT_FALSE(s.LoadSave(doc, "velmor"));
}

TEST(VelmoraSettings, ElementMapTakesTheFirstRowOfASymbolAndTheSwitches)
{
    SimulationSettings s;
    s.ListElementRow_ = {{"", 9, 9, 9}, {"Fe", 1, 2, 470}, {"O", 3, 4, 500}, {"Fe", 5, 6, 100}};
    s.Temperature_K_ = 300;
    s.IsUseUiso_ = true;
    s.BuildElementMap();
    const auto& map = s.Calculation_.ElementMap;
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("Fe").F1, 0.0);  // anomalous terms not used
    EXPECT_EQ(map.at("Fe").Debye_K_, 0.0);
    EXPECT_EQ(s.Calculation_.Temperature_K, 300.0);
    EXPECT_TRUE(s.Calculation_.IsUseUiso);
    s.IsUseAnomalous_ = s.IsUseDebye_ = true;
    s.BuildElementMap();
    EXPECT_EQ(map.at("Fe").F1, 1.0);
    EXPECT_EQ(map.at("Fe").F2, 2.0);
    EXPECT_EQ(map.at("Fe").Debye_K_, 470.0);
    EXPECT_EQ(map.at("O").F2, 4.0);
}

// Every projection has a document of its own whose grid is that projection.
TEST(VelmoraSettings, EachProjectionHasADocumentOfItsOwn)
{
    SimulationSettings s;
    std::set<const LwDocPattern*> documents;
    for (LwProjection p : {LwProjection::AzimuthalEquidistant, LwProjection::EquidistantCylindrical,
                           LwProjection::Gnomonic, LwProjection::Stereographic, LwProjection::Orthographic}) {
        SCOPED_TRACE(p.GetName());
        LwDocPattern& document = s.Document(p);
        document.InitSphericalMap();
        EXPECT_EQ(document.Grid.Name, p.GetName());
        documents.insert(&document);
    }
    EXPECT_EQ(documents.size(), 5u);
}

// The form of a main window (no viewer: the start-up timer is stopped).
class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QTimer* start = window_.findChild<QTimer*>();
        ASSERT_NE(start, nullptr);
        start->stop();
    }
    MainWindow window_;
    Ui_MainWindow& f = window_.Form();
};

TEST_F(MainFormTest, EnergyListSkipsLinesThatAreNoNumbers)
{
    // "1,000" is no number (no group separators), not 1000.
    f.plainTextEdit->setPlainText("10\n\nabc\n12.5\n1,000\n1,5");
    ReadEnergyList(f);
    EXPECT_EQ(GetSimulationSettings().PhotonEnergyList_keV, (std::vector<double>{10, 12.5}));
    ShowEnergyList(f);
    EXPECT_EQ(f.plainTextEdit->toPlainText(), QString("10\n12.5"));
}

TEST_F(MainFormTest, LineEditsReadNumbersAndWriteSixDigits)
{
    QLineEdit edit;
    double value = -1;
    const std::pair<const char*, double> cases[] = {
        {"1e-3", 0.001},          {"", 0.0}, {" ", 0.0}, {"2.5", 2.5}, {" -7 ", -7.0}, {"1.5D+02", 150.0},
        {"-0.18075d+01", -1.8075}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        edit.setText(text);
        ExchangeLineEditDouble(kToSettings, edit, value);
        EXPECT_EQ(value, expected);
    }
    // A text that is no number is no value, never 0 or its leading digits.
    for (const char* text : {"x", "3OO", "2,5", "12abc", "1..5"}) {
        SCOPED_TRACE(text);
        value = 1;
        edit.setText(text);
        ExchangeLineEditDouble(kToSettings, edit, value);
        EXPECT_TRUE(std::isnan(value)) << value;
    }
    value = 0.001;
    ExchangeLineEditDouble(kToForm, edit, value);
    EXPECT_EQ(edit.text(), QString("0.001"));
    value = 12.3456789;
    ExchangeLineEditDouble(kToForm, edit, value);
    EXPECT_EQ(edit.text(), QString("12.3457"));
}

TEST_F(MainFormTest, ExchangeMovesSwitchesAndRowsBothWays)
{
    SimulationSettings& s = GetSimulationSettings();
    s.IsUseDebye_ = true;
    s.IsUseAnomalous_ = false;
    s.Temperature_K_ = 77;
    s.ListElementRow_ = {{"Cu", 0.5, 1.5, 343}};
    ExchangeFormSettings(kToForm, f);
    EXPECT_TRUE(f.rb_use_debye->isChecked());
    EXPECT_TRUE(f.rb_not_use_anomalous->isChecked());
    EXPECT_EQ(f.le_temp_K->text(), QString("77"));
    EXPECT_EQ(f.le_el_1_0->text(), QString("Cu"));
    EXPECT_EQ(f.le_TD_0->text(), QString("343"));
    EXPECT_EQ(f.le_f2_0->text(), QString("1.5"));
    EXPECT_EQ(f.le_TD_1->text(), QString("0"));  // beyond the list: unchanged

    f.le_f1_2->setText("0.25");
    f.cb_dumping->setChecked(true);
    ExchangeFormSettings(kToSettings, f);
    ASSERT_EQ(s.ListElementRow_.size(), 6u);
    EXPECT_EQ(s.ListElementRow_[2].F1, 0.25);
    EXPECT_TRUE(s.IsDrawDampingFunction_);
    EXPECT_TRUE(s.IsUseDebye_);
    s.ListElementRow_.assign(6, ElementRow());
    s.IsUseDebye_ = s.IsDrawDampingFunction_ = false;
    s.Temperature_K_ = 0;
}

// A number the record cannot keep is refused when the form is taken, in any
// field, in use or not, naming the field and showing what was typed; the
// record is then unchanged.
TEST_F(MainFormTest, NumbersThatCannotBeKeptAreRefusedAsTyped)
{
    SimulationSettings& s = GetSimulationSettings();
    struct Case
    {
        QLineEdit* field;
        const char* typed;
        const char* message;  // empty: taken
    };
    const Case cases[] = {
        {f.le_TD_0, "inf", "Illegal TD(K) of Cu: inf (a finite number of 0 K or more is needed)"},
        {f.le_TD_0, "-5", "Illegal TD(K) of Cu: -5 (a finite number of 0 K or more is needed)"},
        {f.le_temp_K, " 1e999 ", "Illegal Temperature of Sample (K): 1e999 (a finite number is needed)"},
        {f.le_f2_0, "1e999", "Illegal f2 of Cu: 1e999 (a finite number is needed)"},
        {f.le_f1_0, "nan", "Illegal f1 of Cu: nan (a finite number is needed)"},
        {f.le_f1_3, "-inf", "Illegal f1 of row 4: -inf (a finite number is needed)"},
        {f.le_temp_K, "-1", ""},  // refused where it is used, by the run
        {f.le_f2_0, "abc", "f2 of Cu: \"abc\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s.ListElementRow_.assign(6, ElementRow());
        s.ElementValues_.clear();
        s.Temperature_K_ = 7;
        f.rb_debye_not_iuse->setChecked(true);  // the fields are not in use
        f.rb_not_use_anomalous->setChecked(true);
        f.le_el_1_0->setText("Cu");
        f.le_temp_K->setText("300");
        for (QLineEdit* e : {f.le_f1_0, f.le_f2_0, f.le_TD_0, f.le_f1_3})
            e->setText("0.5");
        c.field->setText(c.typed);
        const std::string error = ErrorText([&] { ExchangeFormSettings(kToSettings, f); });
        if (*c.message != '\0') {
            EXPECT_EQ(error, c.message);
            EXPECT_EQ(s.Temperature_K_, 7.0);
            EXPECT_EQ(s.ListElementRow_[0].Element, "");
            EXPECT_TRUE(s.ElementValues_.empty());
        } else {
            EXPECT_EQ(error, "(no error)");
            EXPECT_EQ(s.ListElementRow_[0].Element, "Cu");
        }
    }

    // Taken before the rows change to another cluster's elements, such a
    // number leaves the value last given for its element.
    s.ElementValues_.clear();
    s.ElementValues_["Cu"] = {"Cu", -2.5, 0.5, 343};
    f.le_f1_0->setText("1e999");
    f.le_f2_0->setText("0.75");
    f.le_TD_0->setText("-1");
    RememberFormElementValues(f);
    const ElementRow cu = s.ElementValues_.at("Cu");
    EXPECT_EQ(cu.F1, -2.5);
    EXPECT_EQ(cu.F2, 0.75);
    EXPECT_EQ(cu.Debye_K_, 343.0);

    // A photon energy that reads as a number that is not finite.
    s.PhotonEnergyList_keV = {12};
    f.plainTextEdit->setPlainText("10\n inf\nabc");
    EXPECT_EQ(ErrorText([&] { ReadEnergyList(f); }),
              "Illegal photon energy: inf keV (the energy should be a number above 0)");
    EXPECT_EQ(s.PhotonEnergyList_keV, std::vector<double>{12});

    s.ListElementRow_.assign(6, ElementRow());
    s.ElementValues_.clear();
    s.Temperature_K_ = 0;
}

// A text typed into a number field that is no number is refused naming the
// field and the text, in the words of the input documents, and the record is
// left; numbers in the documents' forms and empty fields are taken as typed.
TEST_F(MainFormTest, TextsThatAreNoNumbersAreRefusedNamingTheField)
{
    SimulationSettings& s = GetSimulationSettings();
    struct Field
    {
        QLineEdit* edit;
        const char* name;
    };
    const Field fields[] = {{f.le_temp_K, "Temperature of Sample (K)"},
                            {f.le_f1_0, "f1 of Cu"},
                            {f.le_f2_1, "f2 of Fe"},
                            {f.le_TD_1, "TD(K) of Fe"},
                            {f.le_f1_3, "f1 of row 4"},
                            {f.le_TD_5, "TD(K) of row 6"}};
    const std::pair<const char*, const char*> texts[] = {
        {"abc", "\"abc\" is not a number"},
        {"3OO", "\"3OO\" is not a number"},
        {" 2,5 ", "\"2,5\" is not a number (the decimal separator is a point)"},
        {"-1,8075", "\"-1,8075\" is not a number (the decimal separator is a point)"},
        {"1.5e", "\"1.5e\" is not a number"},
        {"0x1p1", "\"0x1p1\" is not a number"}};
    const auto fillForm = [&] {
        f.le_el_1_0->setText("Cu");
        f.le_el_1_1->setText("Fe");
        for (const Field& field : fields)
            field.edit->setText("1");
    };
    for (const Field& field : fields) {
        for (const auto& [typed, refusal] : texts) {
            SCOPED_TRACE(std::string(field.name) + " " + typed);
            s.ListElementRow_.assign(6, ElementRow());
            s.Temperature_K_ = 7;
            fillForm();
            field.edit->setText(typed);
            EXPECT_EQ(ErrorText([&] { ExchangeFormSettings(kToSettings, f); }),
                      std::string(field.name) + ": " + refusal);
            EXPECT_EQ(s.Temperature_K_, 7.0);
            EXPECT_EQ(s.ListElementRow_[0].Element, "");
        }
    }

    // Numbers as the documents write them, and empty fields, read as typed.
    fillForm();
    f.le_temp_K->setText(" 2.5D+02 ");
    f.le_f1_0->setText("-1.5");
    f.le_f2_1->setText("");
    f.le_TD_1->setText("4.7e2");
    f.le_f1_3->setText("  ");
    f.le_TD_5->setText("+.5");
    ASSERT_EQ(ErrorText([&] { ExchangeFormSettings(kToSettings, f); }), "(no error)");
    EXPECT_EQ(s.Temperature_K_, 250.0);
    ASSERT_EQ(s.ListElementRow_.size(), 6u);
    EXPECT_EQ(s.ListElementRow_[0].F1, -1.5);
    EXPECT_EQ(s.ListElementRow_[1].F2, 0.0);
    EXPECT_EQ(s.ListElementRow_[1].Debye_K_, 470.0);
    EXPECT_EQ(s.ListElementRow_[3].F1, 0.0);
    EXPECT_EQ(s.ListElementRow_[5].Debye_K_, 0.5);

    // Taken before the rows change to another cluster's elements, such a
    // text leaves the value last given for its element.
    s.ElementValues_.clear();
    s.ElementValues_["Fe"] = {"Fe", 0.25, 0.5, 343};
    f.le_f1_1->setText("3OO");
    f.le_f2_1->setText("");
    f.le_TD_1->setText("4,7");
    RememberFormElementValues(f);
    const ElementRow fe = s.ElementValues_.at("Fe");
    EXPECT_EQ(fe.F1, 0.25);
    EXPECT_EQ(fe.F2, 0.0);
    EXPECT_EQ(fe.Debye_K_, 343.0);

    s.ListElementRow_.assign(6, ElementRow());
    s.ElementValues_.clear();
    s.Temperature_K_ = 0;
    for (QLineEdit* e : {f.le_el_1_0, f.le_el_1_1})
        e->clear();
}

TEST_F(MainFormTest, ClearButtonsEmptyTheirColumns)
{
    f.le_f1_3->setText("1");
    f.le_f2_5->setText("2");
    f.le_TD_0->setText("300");
    f.le_amp_4->setText("x");
    f.le_el_1_0->setText("Fe");
    f.pushButton_7->click();
    f.pushButton_8->click();
    EXPECT_TRUE(f.le_f1_3->text().isEmpty());
    EXPECT_TRUE(f.le_f2_5->text().isEmpty());
    EXPECT_TRUE(f.le_TD_0->text().isEmpty());
    EXPECT_TRUE(f.le_amp_4->text().isEmpty());
    EXPECT_EQ(f.le_el_1_0->text(), QString("Fe"));
}

TEST_F(MainFormTest, DebyeTemperatureGivesTheVibrationOfTheDebyeModel)
{
    SimulationSettings& s = GetSimulationSettings();
    s.Calculation_.AtomicWeights.assign(30, 0.0);
    s.Calculation_.AtomicWeights[26] = 56;
    f.le_temp_K->setText("300");
    f.le_el_1_0->setText("Fe");
    f.le_TD_0->setText("400");
    f.le_el_1_1->setText("Fe");
    f.le_TD_1->setText("0");
    f.le_el_1_3->setText("Fe");
    f.le_TD_3->setText(" 4.0D+02 ");  // as the input documents write 400
    f.pushButton_6->click();
    // U = 3 hbar^2 T / (M kB ThetaD^2), written out here.
    const double hbar = Reference::HbarPrinted_Js;
    const double u =
        3 * hbar * hbar * 300 / (56 * Reference::AtomicMassUnit_kg * Reference::Boltzmann_JperK * 400 * 400);
    EXPECT_EQ(f.le_amp_0->text(), QString::number(std::sqrt(u) * Reference::AngstromPerMetre, 'g', 6) +
                                      "/\t" +
                                      QString::number(u * Reference::SquareAngstromPerSquareMetre, 'g', 6));
    EXPECT_EQ(f.le_amp_0->text(), QString("0.0698033/\t0.00487251"));
    EXPECT_EQ(f.le_amp_1->text(), QString("0/\t0"));
    EXPECT_TRUE(f.le_amp_2->text().isEmpty());
    EXPECT_EQ(f.le_amp_3->text(), f.le_amp_0->text());
    s.Calculation_.AtomicWeights.clear();
}

TEST_F(MainFormTest, AtomicStructureFactorPlotsFortyPoints)
{
    SimulationSettings& s = GetSimulationSettings();
    AsfEntry entry;
    entry.SetIon("Fe", 26);
    entry.C = 1;
    s.Calculation_.AsfTable.assign(3, entry);
    f.spinBox->setValue(2);
    velmoratest::ModalAnswerer answers;
    f.pushButton->click();
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
    EXPECT_EQ(f.lineEdit->text(), QString("Fe"));
    ASSERT_NE(f.graphicsView->scene(), nullptr);
    // Both axes are titled, with their units.
    QStringList texts;
    for (QGraphicsItem* item : f.graphicsView->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
            texts << text->toPlainText();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("s = sin(\u03b8)/\u03bb (1/\u00c5)")))
        << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains("f0 (electrons)")) << texts.join("|").toStdString();
    f.spinBox->setValue(3);
    f.pushButton->click();
    ASSERT_EQ(answers.boxes.size(), 1u) << answers.boxes[0].text;
    EXPECT_EQ(answers.boxes[0].text, "Atomic scattering table has no row 3");
    s.Calculation_.AsfTable.clear();
}

// The table's row is the one typed, also beyond the toolkit's default
// maximum of 99; a text that is no row number is refused in words.
TEST_F(MainFormTest, AtomicStructureFactorRowIsTakenAsTyped)
{
    SimulationSettings& s = GetSimulationSettings();
    AsfEntry iron;
    iron.SetIon("Fe", 26);
    AsfEntry copper;
    copper.SetIon("Cu", 29);
    s.Calculation_.AsfTable.assign(200, iron);
    s.Calculation_.AsfTable[150] = copper;
    struct Case
    {
        const char* typed;
        const char* symbol;  // nullptr: refused
        std::string refusal;
    };
    const Case cases[] = {
        {"150", "Cu", ""},
        {"15", "Fe", ""},
        {"1e999", nullptr,
         "Row of the atomic scattering table = 1e999 is not a number: it must be a whole "
         "number from 0 to 9999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        f.lineEdit->clear();
        velmoratest::TypeIntoBox(*f.spinBox, c.typed);
        EXPECT_EQ(f.spinBox->text(), QString(c.typed));
        velmoratest::ModalAnswerer answers;
        f.pushButton->click();
        if (c.symbol != nullptr) {
            EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].text;
            EXPECT_EQ(f.lineEdit->text(), QString(c.symbol));
        } else {
            ASSERT_EQ(answers.boxes.size(), 1u);
            EXPECT_EQ(answers.boxes[0].text, c.refusal);
            EXPECT_TRUE(f.lineEdit->text().isEmpty());
        }
    }
    s.Calculation_.AsfTable.clear();
}

}  // namespace VelmoraSettingsTestFile
}  // namespace
