// The input form driven through its controls: the Run checks, the rheology labels, the time step
// proposal and the parameter file written at Run and at Exit.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "DesktopTestSupport.h"
#include "numerics/Rheology.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using InputFormTest = DesktopTest;

// One row of the Run check table. spoil is applied to a form already filled with inputs that can
// run, so the fault it makes is the reason for the refusal.
struct RunCheckCase {
  const char* name;
  std::function<void(frmInput*)> spoil;
  // Null means that the wording is not compared; one message must still appear.
  const char* message;
  const char* box;
  // True when the flagged box must have its whole text selected, false when it must have no
  // selection, as for an empty box.
  bool selected;
};

TEST_F(InputFormTest, RunShowsTheFirstFailedCheckAndFlagsItsBox) {
  const QString missingFile = "nowhere.dat";
  const RunCheckCase cases[] = {
      {"all boxes empty",
       [](frmInput* in) {
         // With every box empty, the one flagged is the first in the order of the checks.
         for (QLineEdit* box : in->findChildren<QLineEdit*>()) box->clear();
       },
       "INPUT MISSING!", "txtXTail", false},
      {"earlier position hides a later fault",
       [](frmInput* in) {
         // Two faults at once: the empty yield strength is checked before the node count, so 1.5
         // nodes must not be reported.
         Box(in, "txtTauY")->clear();
         Box(in, "txtNodes")->setText("1.5");
       },
       "INPUT MISSING!", "txtTauY", false},
      {"blanks are not a number", [](frmInput* in) { Box(in, "txtXTail")->setText("  "); },
       "NUMERIC DATA REQUIRED!", "txtXTail", true},
      {"zero length", [](frmInput* in) { Box(in, "txtInitLen")->setText("0"); },
       "Value must be greater than zero!", "txtInitLen", true},
      {"last list position", [](frmInput* in) { Box(in, "txtrhoambient")->setText("-1"); },
       "Value must be greater than zero!", "txtrhoambient", true},
      {"exponent above one", [](frmInput* in) { Box(in, "txtHBExp")->setText("1.5"); },
       "N cannot be greater than 1!", "txtHBExp", true},
      {"decimal point in the node count",
       [](frmInput* in) { Box(in, "txtNodes")->setText("21.0"); }, "INTEGER VALUE REQUIRED!",
       "txtNodes", true},
      {"one node", [](frmInput* in) { Box(in, "txtNodes")->setText("1"); },
       "More nodes are required for the model to function!  Try 21 or higher.", "txtNodes", true},
      {"node count beyond the integer range",
       [](frmInput* in) { Box(in, "txtNodes")->setText("99999999999"); }, nullptr, "txtNodes",
       true},
      {"no bed file", [missingFile](frmInput* in) { Box(in, "txtBedFile")->setText(missingFile); },
       "Bed Elevation File Not Found!", "txtBedFile", true},
      {"no output folder", [](frmInput* in) { Box(in, "txtOutPath")->setText("no-such-folder"); },
       "Path Does Not Exsist!", "txtOutPath", true},
      // Inputs that pass every check but that the parameter file, saved first, would not give
      // back: the bed file and the output folder exist under these names.
      {"a bed path with a double quote before a comma",
       [this](frmInput* in) {
         // The file is really created under this name, so the check for a missing bed file passes
         // and the refusal can come only from saving the parameters.
         WriteBytes(Path("a\", b.dat"), kSteepBed);
         Box(in, "txtBedFile")->setText(Path("a\", b.dat"));
       },
       "The parameter file cannot keep what txtBedFile holds: a double quote before a comma. "
       "The inputs are not saved until it is taken out.",
       "txtBedFile", true},
      {"an output folder with a line break",
       [this](frmInput* in) {
         // The folder must exist for the same reason: otherwise the row would stop at the path
         // check with another message.
         ASSERT_TRUE(QDir(Path("")).mkdir("runs\nnew"));
         Box(in, "txtOutPath")->setText(Path("runs\nnew"));
       },
       "The parameter file cannot keep what txtOutPath holds: a line break. The inputs are not "
       "saved until it is taken out.",
       "txtOutPath", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // Without this, a parameter file left from earlier would spoil the check below that a refused
    // Run writes none.
    QFile::remove(kParamFile());
    frmInput* in = NewInputForm();
    // The runnable values go in before spoil; the other way round they would overwrite the fault.
    FillRunnableInputs(in);
    c.spoil(in);
    Click(in, "cmdRunDorv");

    // Exactly one message, even for rows with several faults, since the checks stop at the first.
    // The assertion also guards the use of messages[0].
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].question);
    if (c.message) {
      EXPECT_EQ(messages[0].text, QString::fromUtf8(c.message));
    }
    QLineEdit* flagged = Box(in, c.box);
    // The form is asked for its own focus widget, which works even when the window is not the
    // active one.
    EXPECT_EQ(in->focusWidget(), flagged);
    if (c.selected) {
      EXPECT_EQ(flagged->selectedText(), flagged->text());
      // Needed beside the comparison above: in an empty box the selection and the text are both
      // empty and would compare equal.
      EXPECT_FALSE(flagged->text().isEmpty());
    } else {
      EXPECT_FALSE(flagged->hasSelectedText());
    }
    // Nothing is written or started by a refused Run.
    EXPECT_FALSE(QFile::exists(kParamFile()));
    // The output form is made only once a Run is accepted, so null here shows that the refusal
    // came before it.
    EXPECT_EQ(in->Output(), nullptr);
    delete in;
  }
}

TEST_F(InputFormTest, BilinearRatioAboveOnePassesTheExponentCheck) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Click(in, "optBilinear");
  // The same 1.5 is refused in the table above while the Herschel-Buckley option is chosen.
  Box(in, "txtHBExp")->setText("1.5");
  Box(in, "txtOutPath")->setText("no-such-folder");  // stops the run at the last check
  Click(in, "cmdRunDorv");
  ASSERT_EQ(messages.size(), 1u);
  // Only the first fault is reported, so reaching the path message proves that the exponent check
  // let 1.5 through.
  EXPECT_EQ(messages[0].text, "Path Does Not Exsist!");
}

// The rheology options are the rows of the rheology table: one each, in its order, and the one
// chosen is the rheology the run gets.
TEST_F(InputFormTest, RheologyOptionsAreTheRheologyTablesRows) {
  frmInput* in = NewInputForm();
  const auto options = Find<QGroupBox>(in, "fraRheology")->findChildren<QRadioButton*>();
  // The pointer difference is the number of table rows. A mismatch must end the test here, because
  // the loop indexes options by row.
  ASSERT_EQ(options.size(), dorv::RheologiesEnd() - dorv::RheologiesBegin());
  int k = 0;
  // Buttons and rows are walked in step, so a button out of the table's order fails as well as a
  // wrong name or caption.
  for (const dorv::RheologyInfo* r = dorv::RheologiesBegin(); r != dorv::RheologiesEnd();
       ++r, ++k) {
    EXPECT_EQ(options[k]->objectName().toStdString(), r->optionName);
    EXPECT_EQ(options[k]->text().toStdString(), r->optionCaption);
    Click(in, r->optionName);
    // Texts() is read after the click, which ties the button to the rheology handed to the run and
    // not just to its caption.
    EXPECT_EQ(in->Texts().rheology, r->id) << r->key;
    EXPECT_EQ(Find<QLabel>(in, "lblHBExp")->text().toStdString(), r->exponentLabel);
  }
  delete in;
}

TEST_F(InputFormTest, RheologyOptionsRelabelTwoFieldsAndKeepTheirTexts) {
  frmInput* in = NewInputForm();
  // These texts are set before any option is clicked, so the last two checks can show that
  // relabelling leaves them alone.
  Box(in, "txtTauY")->setText("12.5");
  Box(in, "txtHBExp")->setText("0.7");
  auto* lblTauY = Find<QLabel>(in, "lblTauY");
  auto* lblHBExp = Find<QLabel>(in, "lblHBExp");
  EXPECT_EQ(lblTauY->text(), "Yield Strength (Pa)");
  EXPECT_EQ(lblHBExp->text(), "Herchel-Buckley Exponent, n");

  Click(in, "optBilinear");
  // The options exclude each other: choosing one must clear the other.
  EXPECT_FALSE(Find<QRadioButton>(in, "optHB")->isChecked());
  EXPECT_EQ(lblTauY->text(), "Apparent Yield Strength (Pa)");
  EXPECT_EQ(lblHBExp->text(), "Ratio of Strain Rates, r");

  Click(in, "optHB");
  EXPECT_EQ(lblTauY->text(), "Yield Strength (Pa)");
  EXPECT_EQ(lblHBExp->text(), "Herchel-Buckley Exponent, n");
  // The other labels never change.
  EXPECT_EQ(Find<QLabel>(in, "lblGammaR")->text(), "Reference Strain Rate (1/s)");
  EXPECT_EQ(Find<QLabel>(in, "lblRhoMud")->text(), "Mud Density (kg/m^3)");
  EXPECT_EQ(Find<QLabel>(in, "lblambient")->text(), "Ambient Fluid Density (kg/m^3)");
  EXPECT_EQ(Box(in, "txtTauY")->text(), "12.5");
  EXPECT_EQ(Box(in, "txtHBExp")->text(), "0.7");
}

TEST_F(InputFormTest, TimeStepButtonProposesFromLengthAndNodesOnly) {
  struct Case {
    const char* len;
    const char* nodes;
    // dx is the length over the nodes less one. For 100 and 21 it is 100 / 20 = 5, and 0.0006 *
    // sqrt(5 / 9.81) rounds to .0004284; 200 and 41 also give 5, hence the same step. The text has
    // seven decimals and no leading zero.
    const char* expected;  // worked values of the 0.0006 * sqrt(dx / 9.81) rule
  } cases[] = {
      {"100", "21", ".0004284"},
      {"200", "41", ".0004284"},
      {"1000", "101", ".0006058"},
      {"100", "2", ".0019157"},
      // No proposal: the box keeps what it held, and no message is shown.
      {"", "21", "keep"},
      {"100", "1", "keep"},
      {"-100", "21", "keep"},
  };
  frmInput* in = NewInputForm();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.len) + " m, " + c.nodes + " nodes");
    // "keep" is not a number, so no proposal could produce it, and finding it again shows that the
    // box was left alone.
    Box(in, "txtDeltaT")->setText("keep");
    Box(in, "txtInitLen")->clear();
    QTest::keyClicks(Box(in, "txtInitLen"), c.len);
    Box(in, "txtNodes")->setText(c.nodes);
    Click(in, "CmdTimestep");
    EXPECT_EQ(Box(in, "txtDeltaT")->text(), c.expected);
  }
  EXPECT_TRUE(messages.empty());
  // Asking for a proposal is not a Run and must not save the inputs.
  EXPECT_FALSE(QFile::exists(kParamFile()));
}

TEST_F(InputFormTest, ExitSavesTheBoxesEvenWhenAnsweredNo) {
  frmInput* in = NewInputForm();
  Box(in, "txtInitLen")->setText("a, b ");  // kept as typed: commas, blanks, not a number
  Box(in, "txtOutFile")->setText("other.csv");
  Click(in, "optBilinear");
  // Answers the exit question with No. The file is compared all the same, because the saving does
  // not wait for the answer.
  answer = [](const dorv::ui::Message&) { return false; };
  Click(in, "cmdExit");

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].question);
  EXPECT_EQ(messages[0].text, "Are you sure you want to exit Dorv?");
  // Four lines of four fields, each text in double quotes and empty boxes kept as "". The last
  // field is the rheology: #FALSE# after Bilinear was chosen, #TRUE# for the default. other.csv is
  // absent because the output file name is not among the saved fields.
  EXPECT_EQ(ReadBytes(kParamFile()), QByteArray("\"0\",\"a, b \",\"\",\"g:\\zopal\\slope\"\r\n"
                                                "\"\",\"1\",\"\",\"\"\r\n"
                                                "\"0.005\",\"21\",\"\",\"\"\r\n"
                                                "\"c:\\dorv\\data\",\"\",\"\",#FALSE#\r\n"));
  EXPECT_TRUE(in->isVisible());
  EXPECT_EQ(programEnds, 0);
}

TEST_F(InputFormTest, ExitAnsweredYesWithDesignDefaultsSavesThemAndEndsTheProgram) {
  frmInput* in = NewInputForm();
  answer = [](const dorv::ui::Message&) { return true; };
  // No box was touched, so the file must show exactly what the form opens with.
  Click(in, "cmdExit");
  // The four lines that the design defaults give.
  EXPECT_EQ(ReadBytes(kParamFile()), QByteArray("\"0\",\"\",\"\",\"g:\\zopal\\slope\"\r\n"
                                                "\"\",\"1\",\"\",\"\"\r\n"
                                                "\"0.005\",\"21\",\"\",\"\"\r\n"
                                                "\"c:\\dorv\\data\",\"\",\"\",#TRUE#\r\n"));
  EXPECT_FALSE(in->isVisible());
  // The program must be ended once, not once for each window that closes.
  EXPECT_EQ(programEnds, 1);
}

TEST_F(InputFormTest, ExitWhenTheFileCannotBeWrittenStillAsks) {
  frmInput* in = NewInputForm();
  // A folder with the file's name makes opening it for writing fail whatever permissions the user
  // has.
  ASSERT_TRUE(QDir(dir_.path()).mkdir(kParamFile()));  // a folder where the file belongs
  answer = [](const dorv::ui::Message&) { return false; };
  Click(in, "cmdExit");
  // The failure is told first, as a plain message, and the exit question follows, so a file that
  // cannot be written does not keep the user in the program.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[0].question);
  EXPECT_FALSE(messages[0].text.isEmpty());
  EXPECT_TRUE(messages[1].question);
  EXPECT_TRUE(in->isVisible());
}

// Exit saves what the file can keep; a text it cannot is named, the earlier file kept whole, and
// the question still asked.
TEST_F(InputFormTest, ExitWithATextTheFileCannotKeepNamesItAndKeepsTheFile) {
  // A complete parameter file whose values differ from the form's, so that any rewriting would
  // show.
  const QByteArray earlier =
      "\"1\",\"2\",\"3\",\"bed\"\r\n\"5\",\"1\",\"7\",\"8\"\r\n"
      "\"0.005\",\"21\",\"0.1\",\"9\"\r\n\"out\",\"0.5\",\"1000\",#TRUE#\r\n";
  WriteBytes(kParamFile(), earlier);
  frmInput* in = NewInputForm();
  // In the file a double quote followed by a comma ends a field, so this text would be cut after
  // 50 when read back.
  Box(in, "txtTauY")->setText("50\", 60");
  answer = [](const dorv::ui::Message&) { return false; };
  Click(in, "cmdExit");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_FALSE(messages[0].question);
  EXPECT_EQ(messages[0].text,
            "The parameter file cannot keep what txtTauY holds: a double quote before a comma. "
            "The inputs are not saved until it is taken out.");
  EXPECT_TRUE(messages[1].question);
  // Compared byte for byte: the text must be refused before the file is opened for writing, since
  // opening it would already empty it.
  EXPECT_EQ(ReadBytes(kParamFile()), earlier);
  EXPECT_TRUE(in->isVisible());
}

// Follows an accepted Run in order: the checks pass, the inputs are saved, the output form is
// made, and only then is the bed file read and refused.
TEST_F(InputFormTest, AcceptedRunSavesTheBoxesBeforeTheRunAndShowsABedFault) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  // Passes the checks (the file exists) but the reader refuses it: locations fall.
  WriteBytes(Path("falling.dat"), "2\r\n100 0\r\n0 -10\r\n");
  Box(in, "txtBedFile")->setText(Path("falling.dat"));
  Box(in, "txtOutFile")->setText("never.csv");
  Click(in, "cmdRunDorv");

  const QByteArray expected = "\"0\",\"100\",\"10\",\"" + Path("falling.dat").toUtf8() +
                              "\"\r\n"
                              "\"5\",\"1\",\"10\",\"1600\"\r\n"
                              "\"0.005\",\"21\",\"0.001\",\"0.5\"\r\n"
                              "\"" +
                              Path("out").toUtf8() + "\",\"0.1\",\"1000\",#TRUE#\r\n";
  // The file holds the new inputs although the run failed, so they were saved before the bed file
  // was read.
  EXPECT_EQ(ReadBytes(kParamFile()), expected);

  // The reader's message, then the input form in front with the cursor in the bed file box.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].question);
  QLineEdit* bed = Box(in, "txtBedFile");
  EXPECT_EQ(in->focusWidget(), bed);
  // Unlike a failed check on this box, which selects its text, a fault found by the reader only
  // puts the cursor there.
  EXPECT_FALSE(bed->hasSelectedText());
  ASSERT_NE(in->Output(), nullptr);
  // The status stays at setting up because the run stopped before its first time step, and the
  // output file below is never created for the same reason.
  EXPECT_EQ(in->Output()->LastResult().status, dorv::kStatusSettingUp);
  EXPECT_EQ(Box(in->Output(), "txtProgStat")->text(), "Setting up Model...");
  EXPECT_FALSE(QFile::exists(Path("out/never.csv")));
  // The failed run must have let go of the form, or it would still count as running.
  EXPECT_FALSE(in->RunActive());
}

}  // namespace
}  // namespace dorvtest

namespace dorvtest {
namespace {

// Picks out the two path dialogs by class name through Qt's meta-object, so their headers are not
// needed here. The names must carry the full namespace. Closed dialogs that still exist are not
// counted.
std::vector<QWidget*> VisibleDialogs() {
  std::vector<QWidget*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() &&
        (w->inherits("dorv::ui::frmPickFile") || w->inherits("dorv::ui::frmChangePath")))
      out.push_back(w);
  }
  return out;
}

TEST_F(InputFormTest, DialogButtonsOpenTheDialogsAndExitClosesThem) {
  frmInput* in = NewInputForm();
  Click(in, "cmdPickFile");
  Click(in, "cmdPickOutPath");
  // Both must be open at once, so opening the second does not close the first.
  ASSERT_EQ(VisibleDialogs().size(), 2u);
  EXPECT_TRUE(in->isVisible());  // not modal: the input form stays usable

  answer = [](const dorv::ui::Message&) { return true; };
  Click(in, "cmdExit");
  // Neither dialog was closed by hand: ending the program from the input form has to take them
  // with it.
  EXPECT_TRUE(VisibleDialogs().empty());
  EXPECT_EQ(programEnds, 1);
}

}  // namespace
}  // namespace dorvtest
