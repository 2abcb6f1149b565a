// The intro screen: BEGIN restores the last inputs into a new input form and hands over to it.
#include <QLabel>
#include <QRadioButton>

#include "DesktopTestSupport.h"
#include "ui/frmInput.h"
#include "ui/frmIntro.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using dorv::ui::frmIntro;
using IntroTest = DesktopTest;

// Checks the intro form's texts, what cmdBegin puts into the input form, and when closing the
// intro ends the program. Begin() shows an intro, clicks the button, takes the form from Input()
// and deletes the intro, so the tests look at an input form that has outlived its maker. A test
// that wants values restored has to write the parameter file before it calls Begin(). The returned
// form belongs to the test, which deletes it; null comes back when the button is not found.
frmInput* Begin() {
  auto* intro = new frmIntro();
  intro->show();
  auto* begin = intro->findChild<QPushButton*>("cmdBegin");
  EXPECT_NE(begin, nullptr);
  if (!begin) return nullptr;
  QTest::mouseClick(begin, Qt::LeftButton);
  EXPECT_FALSE(intro->isVisible());
  frmInput* in = intro->Input();
  delete intro;
  return in;
}

TEST_F(IntroTest, ShowsItsCaptionAndFixedTexts) {
  frmIntro intro;
  EXPECT_EQ(intro.windowTitle(), "DORV...Intro");
  // Equal minimum and maximum sizes are what keeps the window from being resized.
  EXPECT_EQ(intro.minimumSize(), intro.maximumSize());
  EXPECT_FALSE(intro.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(intro.windowFlags() & Qt::WindowMinimizeButtonHint);
  std::vector<QString> texts;
  for (QLabel* l : intro.findChildren<QLabel*>()) texts.push_back(l->text());
  // Compares whole strings, so the two blanks at the end of the long description below count as
  // well.
  auto has = [&](const QString& t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  };
  EXPECT_TRUE(has("DORV"));
  EXPECT_TRUE(has("Subaqueous Debris Flow Model"));
  EXPECT_TRUE(
      has("DORV uses a Langrangian scheme to numerically solve the layer integrated "
          "equations of motion with a generalized Herschel-Bulkley (which reduces to "
          "Bingham) or Bilinear rheology.  "));
  EXPECT_EQ(Find<QPushButton>(&intro, "cmdBegin")->text(), "BEGIN");
}

TEST_F(IntroTest, BeginWithoutParameterFileShowsTheDesignDefaults) {
  frmInput* in = Begin();
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->isVisible());
  EXPECT_EQ(in->windowTitle(), "DORV...Input");
  const std::pair<const char*, const char*> defaults[] = {
      {"txtXTail", "0"},
      {"txtInitLen", ""},
      {"txtDmax", ""},
      {"txtBedFile", "g:\\zopal\\slope"},
      {"txtGammaR", ""},
      {"txtHBExp", "1"},
      {"txtTauY", ""},
      {"txtRhoMud", ""},
      {"txtrhoambient", ""},
      {"txtArtVisc", "0.005"},
      {"txtNodes", "21"},
      {"txtDeltaT", ""},
      {"txtEndTime", ""},
      {"txtOutPath", "c:\\dorv\\data"},
      {"txtOutFile", "outfile.csv"},
      {"txtFrontFile", "frntfile.csv"},
      {"txtWriteOutPeriod", ""},
  };
  for (const auto& [name, text] : defaults) EXPECT_EQ(Box(in, name)->text(), text) << name;
  EXPECT_TRUE(Find<QRadioButton>(in, "optHB")->isChecked());
  EXPECT_TRUE(Find<QRadioButton>(in, "optGraph")->isChecked());
  // Having no parameter file is an ordinary start: no message is shown, and BEGIN does not create
  // the file either.
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(QFile::exists(kParamFile()));
  delete in;
}

// The sixteenth and last item picks the rheology, and with it the captions of the yield strength
// and exponent boxes. Both values are tried because the labels have to follow the restored choice.
TEST_F(IntroTest, BeginRestoresBothRheologiesWithTheirLabels) {
  struct Case {
    const char* flag;
    bool hb;
    const char* tauLabel;
    const char* expLabel;
  } cases[] = {
      {"#FALSE#", false, "Apparent Yield Strength (Pa)", "Ratio of Strain Rates, r"},
      {"#TRUE#", true, "Yield Strength (Pa)", "Herchel-Buckley Exponent, n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flag);
    // Sixteen items over other line breaks than the writer's: only their order counts.
    WriteBytes(kParamFile(),
               QByteArray("\"-5\",\"120\",\"8\",\"a bed, with comma\",\"4\"\r\n"
                          "\"2.5\",\" 30 \",\"1700\",\"0.01\",\"31\",\"0.002\",\"\"\r\n"
                          "\"/tmp/out\",\"2\",\"1030\",") +
                   c.flag + "\r\n");
    frmInput* in = Begin();
    ASSERT_NE(in, nullptr);
    // Listed by box, in the file's order up to txtrhoambient, the fifteenth item. The comma inside
    // the quotes does not split the bed name, and the blanks around 30 are kept as they stand.
    const std::pair<const char*, const char*> restored[] = {
        {"txtXTail", "-5"},
        {"txtInitLen", "120"},
        {"txtDmax", "8"},
        {"txtBedFile", "a bed, with comma"},
        {"txtGammaR", "4"},
        {"txtHBExp", "2.5"},
        {"txtTauY", " 30 "},
        {"txtRhoMud", "1700"},
        {"txtArtVisc", "0.01"},
        {"txtNodes", "31"},
        {"txtDeltaT", "0.002"},
        {"txtEndTime", ""},
        {"txtOutPath", "/tmp/out"},
        {"txtWriteOutPeriod", "2"},
        {"txtrhoambient", "1030"},
        // Never kept: back at their defaults.
        {"txtOutFile", "outfile.csv"},
        {"txtFrontFile", "frntfile.csv"},
    };
    for (const auto& [name, text] : restored) EXPECT_EQ(Box(in, name)->text(), text) << name;
    EXPECT_EQ(Find<QRadioButton>(in, "optHB")->isChecked(), c.hb);
    EXPECT_EQ(Find<QRadioButton>(in, "optBilinear")->isChecked(), !c.hb);
    // The display choice is not among the sixteen items, so it stays at its default for both
    // rheologies.
    EXPECT_TRUE(Find<QRadioButton>(in, "optGraph")->isChecked());
    EXPECT_EQ(Find<QLabel>(in, "lblTauY")->text(), c.tauLabel);
    EXPECT_EQ(Find<QLabel>(in, "lblHBExp")->text(), c.expLabel);
    EXPECT_TRUE(messages.empty());
    delete in;
  }
}

TEST_F(IntroTest, BeginWithAShortFileRestoresWhatItHoldsAndNamesTheRest) {
  // Five items over two lines: they fill the boxes from txtXTail to txtGammaR, which gets the 6.
  // The sixth item, txtHBExp, is the first one missing.
  WriteBytes(kParamFile(), "\"3\",\"150\",\"12\",\"bed.dat\"\r\n\"6\"\r\n");
  frmInput* in = Begin();
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(in->isVisible());
  EXPECT_EQ(Box(in, "txtXTail")->text(), "3");
  EXPECT_EQ(Box(in, "txtGammaR")->text(), "6");
  EXPECT_EQ(Box(in, "txtHBExp")->text(), "1");  // not in the file: its design default
  // The rheology flag would be the sixteenth item, so here the default choice stands.
  EXPECT_TRUE(Find<QRadioButton>(in, "optHB")->isChecked());

  // The missing items are gathered into one message, which is a notice and not a question. It
  // names them by caption, and the form opens all the same.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].question);
  const QString& text = messages[0].text;
  EXPECT_TRUE(text.contains("dorvparm.prm"));
  EXPECT_TRUE(text.contains("Mud Density (kg/m^3)"));
  EXPECT_TRUE(text.contains("Rheology Model"));
  EXPECT_FALSE(text.contains("Reference Strain Rate"));  // restored, so not named
  delete in;
}

// Without a click on BEGIN there is no input form to carry on, so closing the intro has to end the
// program, once.
TEST_F(IntroTest, ClosingBeforeBeginEndsTheProgram) {
  frmIntro intro;
  intro.show();
  intro.close();
  EXPECT_EQ(programEnds, 1);
  EXPECT_EQ(intro.Input(), nullptr);
}

// Begin() both hides and deletes the intro. Neither may count as the user closing it, or
// programEnds would already be 1 here.
TEST_F(IntroTest, ClosingAfterBeginLeavesTheInputFormRunning) {
  frmInput* in = Begin();
  EXPECT_EQ(programEnds, 0);
  EXPECT_TRUE(in->isVisible());
  delete in;
}

}  // namespace
}  // namespace dorvtest
