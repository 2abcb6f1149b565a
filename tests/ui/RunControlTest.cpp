// Whole runs started from the input form, and what Return, Exit and the title bars do to them.
#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "DesktopTestSupport.h"
#include "formats/NumberFormat.h"
#include "numerics/ModelState.h"
#include "results/GraphScale.h"
#include "ui/GraphBox.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace dorvtest {
namespace {

using dorv::ui::frmInput;
using dorv::ui::frmOutput;

// Starts whole model runs from the input form and checks how they finish: at the end time, by a
// stop, or refused before they begin. A click on cmdRunDorv comes back when the run is over, so
// whatever has to happen in the middle is handed to DuringRun beforehand, and the checks after the
// click see the final state. The answer to a question must likewise be set before it is asked. The
// messages shown and the program ends are recorded by the fixture, while FrontTimes() reads from
// the written sheet how far the run really got.
class RunControlTest : public DesktopTest {
 protected:
  // The simulated times in the first column of the front-tracking sheet.
  std::vector<double> FrontTimes() const {
    std::vector<double> times;
    // A first field of "0.005" in quotes gives 0.005. Lines whose first field is not a number,
    // such as an empty piece after the last line break, are passed over, so the times stay in file
    // order with front() the first row and back() the last.
    for (const QByteArray& line : ReadBytes(Path("out/frntfile.csv")).split('\n')) {
      bool ok = false;
      // Shaped numbers are written as quoted texts.
      const double t = line.split(',').value(0).replace('"', "").toDouble(&ok);
      if (ok) times.push_back(t);
    }
    return times;
  }
};

// Return and the output form's title bar both ask this, since closing that form acts as Return.
const char* const kReturnQuestion =
    "Returning to the Input Form will cease current execution of Model. Continue?";

TEST_F(RunControlTest, RunReachesItsEndAndClosesBothSheets) {
  // Two runs cover both rheologies and both displays. The exponent box serves both models: it is n
  // for Herschel-Bulkley, where 1 is the Bingham case, and the ratio r for Bilinear.
  struct Case {
    const char* name;
    const char* rheology;
    const char* display;
    const char* exponent;
    const char* status;
  } cases[] = {
      {"graphical Herschel-Bulkley", "optHB", "optGraph", "1", "Running Herschel-Bulkley Model..."},
      {"numeric Bilinear", "optBilinear", "optNumeric", "10", "Running Bilinear Model..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    frmInput* in = NewInputForm();
    FillRunnableInputs(in);
    Box(in, "txtHBExp")->setText(c.exponent);
    Click(in, c.rheology);
    Click(in, c.display);
    QString seenStatus;
    // The running status is replaced when the run completes, so it has to be copied while the run
    // is going.
    DuringRun(in, [&](frmOutput* out) { seenStatus = Box(out, "txtProgStat")->text(); });
    Click(in, "cmdRunDorv");

    EXPECT_TRUE(messages.empty());
    frmOutput* out = in->Output();
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->isVisible());
    EXPECT_EQ(seenStatus, c.status);
    EXPECT_EQ(Box(out, "txtProgStat")->text(), "Calculations complete. Return or Exit");
    EXPECT_EQ(Box(out, "txtTotalTime")->text(), "0.5000");
    EXPECT_EQ(Find<QProgressBar>(out, "progressRun")->value(), 1000);
    EXPECT_EQ(out->LastResult().outcome, dorv::RunOutcome::Complete);
    EXPECT_FALSE(out->LastResult().stopped);
    // Made a std::string because == on two char pointers would compare addresses, not text.
    const bool graphical = std::string(c.display) == "optGraph";
    auto* graph = Find<dorv::ui::GraphBox>(out, "picGraphBox");
    EXPECT_EQ(graph->isVisible(), graphical);
    if (graphical) {
      EXPECT_EQ(graph->TransientStroke(), nullptr);  // the last profile stays
    }

    // Time zero, every 0.005 min, and the end twice (once by the step, once at the finish).
    const std::vector<double> times = FrontTimes();
    // 0.5 min in steps of 0.005 gives 100 rows; with time zero and the repeated end that makes
    // 102, so the bound leaves a little room.
    ASSERT_GE(times.size(), 100u);
    EXPECT_DOUBLE_EQ(times.front(), 0);
    EXPECT_NEAR(times.back(), 0.5, 1e-9);
    EXPECT_TRUE(ReadBytes(Path("out/outfile.csv")).contains("Time = 0.500min"));
    // Run is disabled while a run is active and has to come back afterwards.
    EXPECT_TRUE(Find<QPushButton>(in, "cmdRunDorv")->isEnabled());
    EXPECT_EQ(programEnds, 0);
    delete in;
  }
}

TEST_F(RunControlTest, SecondRunOnTheOpenFormStartsWithAnEmptyGraph) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Click(in, "cmdRunDorv");
  QPointer<frmOutput> first = in->Output();
  ASSERT_NE(first, nullptr);
  // The count takes in the profile kept at the end of the first run. If the second run did not
  // clear the graph, its own last profile would push the count up.
  const auto strokes = Find<dorv::ui::GraphBox>(first, "picGraphBox")->PersistentStrokes().size();
  Click(in, "cmdRunDorv");
  // The open form is used again. The QPointer would have turned null had the form been deleted and
  // replaced.
  EXPECT_EQ(in->Output(), first.data());
  EXPECT_EQ(Find<dorv::ui::GraphBox>(first, "picGraphBox")->PersistentStrokes().size(), strokes);
  EXPECT_EQ(Box(first, "txtProgStat")->text(), "Calculations complete. Return or Exit");
  delete in;
}

TEST_F(RunControlTest, ReturnAnsweredYesStopsTheRunAndLeavesTheSheetsComplete) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  answer = [](const dorv::ui::Message&) { return true; };
  QPointer<frmOutput> out;
  // The form is caught here because Output() is already null once the click on Run comes back.
  DuringRun(in, [&](frmOutput* o) {
    out = o;
    Click(o, "cmdReturn");
  });
  Click(in, "cmdRunDorv");

  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kReturnQuestion);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->isVisible());
  EXPECT_EQ(in->Output(), nullptr);
  EXPECT_TRUE(in->isVisible());
  // A stopped run still closes its sheets in the ordinary way and reports the complete status; the
  // stopped flag is what tells the two apart.
  EXPECT_EQ(out->LastResult().status, dorv::kStatusComplete);
  EXPECT_TRUE(out->LastResult().stopped);
  // The last rows are those of the time of the stop, long before the end.
  const std::vector<double> times = FrontTimes();
  ASSERT_FALSE(times.empty());
  EXPECT_LT(times.back(), 0.1);
  // The sheet must end at the moment of the click on Return: the run takes no further steps after
  // it, but still writes its closing rows.
  EXPECT_NEAR(times.back(), timeAtAct, 1e-4);
  EXPECT_EQ(programEnds, 0);

  // The closed form goes once the run is over, and the next Run makes a new one.
  Settle();
  // Until Settle() the form was hidden but alive, which is why LastResult() could be read above.
  // Deleting it during the run would have pulled it away from under the code still working with
  // it.
  EXPECT_EQ(out, nullptr);
  Click(in, "cmdRunDorv");
  ASSERT_NE(in->Output(), nullptr);
  EXPECT_EQ(in->Output()->LastResult().status, dorv::kStatusComplete);
  EXPECT_NEAR(FrontTimes().back(), 0.5, 1e-9);
  delete in;
}

TEST_F(RunControlTest, ExitAnsweredYesDuringTheRunEndsTheProgramAfterTheSheetsClose) {
  struct Case {
    const char* name;
    bool fromOutputForm;
  } cases[] = {{"output form's Exit", true}, {"input form's Exit", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // The cases share the fixture, so the count has to start again for each.
    programEnds = 0;
    frmInput* in = NewInputForm();
    FillRunnableInputs(in);
    answer = [](const dorv::ui::Message&) { return true; };
    QPointer<frmOutput> out;
    // Starts at -1 so that the check for 0 fails if the action was not carried out at all.
    int endsSeenDuringRun = -1;
    DuringRun(in, [&](frmOutput* o) {
      out = o;
      // The cast gives both branches of the conditional a common type, as the two form classes do
      // not convert to each other.
      Click(c.fromOutputForm ? static_cast<QWidget*>(o) : in, "cmdExit");
      endsSeenDuringRun = programEnds;
    });
    Click(in, "cmdRunDorv");

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Are you sure you want to exit Dorv?");
    EXPECT_EQ(endsSeenDuringRun, 0);  // not before the files are closed
    EXPECT_EQ(programEnds, 1);
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(out->isVisible());
    EXPECT_FALSE(in->isVisible());
    EXPECT_TRUE(out->LastResult().stopped);
    EXPECT_EQ(out->LastResult().status, dorv::kStatusComplete);
    EXPECT_NEAR(FrontTimes().back(), timeAtAct, 1e-4);
    EXPECT_LT(FrontTimes().back(), 0.1);
    delete in;
  }
}

// The input form's title bar is not among these cases because it asks nothing; it has its own test
// below. A refused close must also leave the output form visible, not merely keep the run alive.
TEST_F(RunControlTest, QuestionsAnsweredNoLeaveTheRunGoingToItsEnd) {
  struct Case {
    const char* name;
    std::function<void(frmInput*, frmOutput*)> act;
    const char* question;
  } cases[] = {
      {"Return", [](frmInput*, frmOutput* o) { Click(o, "cmdReturn"); }, kReturnQuestion},
      {"output form's Exit", [](frmInput*, frmOutput* o) { Click(o, "cmdExit"); },
       "Are you sure you want to exit Dorv?"},
      {"output form's title bar", [](frmInput*, frmOutput* o) { o->close(); }, kReturnQuestion},
      {"input form's Exit", [](frmInput* in, frmOutput*) { Click(in, "cmdExit"); },
       "Are you sure you want to exit Dorv?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    frmInput* in = NewInputForm();
    FillRunnableInputs(in);
    answer = [](const dorv::ui::Message&) { return false; };
    DuringRun(in, [&](frmOutput* o) { c.act(in, o); });
    Click(in, "cmdRunDorv");

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.question);
    ASSERT_NE(in->Output(), nullptr);
    EXPECT_TRUE(in->Output()->isVisible());
    EXPECT_TRUE(in->isVisible());
    EXPECT_EQ(in->Output()->LastResult().status, dorv::kStatusComplete);
    EXPECT_NEAR(FrontTimes().back(), 0.5, 1e-9);
    EXPECT_EQ(programEnds, 0);
    delete in;
  }
}

TEST_F(RunControlTest, OutputTitleBarCloseAnsweredYesActsAsReturn) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  answer = [](const dorv::ui::Message&) { return true; };
  // close() sends the same close event as the title bar does, so the question comes from the
  // form's close handling and not from a button.
  DuringRun(in, [](frmOutput* o) { o->close(); });
  Click(in, "cmdRunDorv");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kReturnQuestion);
  EXPECT_EQ(in->Output(), nullptr);
  EXPECT_TRUE(in->isVisible());
  EXPECT_LT(FrontTimes().back(), 0.1);
  EXPECT_EQ(programEnds, 0);
  delete in;
}

TEST_F(RunControlTest, InputTitleBarCloseStopsTheRunWithoutAskingAndEndsTheProgram) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  QPointer<frmOutput> out;
  DuringRun(in, [&](frmOutput* o) {
    out = o;
    // No answer is set up, as no question may come: closing the main window is taken as decided.
    // The end of the program still waits for the run to wind up.
    in->close();
  });
  Click(in, "cmdRunDorv");
  // Read once the run is over. It shows that the parameter file has been written on this way out
  // too; its contents are not compared.
  const QByteArray savedAtRun = ReadBytes(kParamFile());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(programEnds, 1);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->isVisible());
  EXPECT_TRUE(out->LastResult().stopped);
  EXPECT_LT(FrontTimes().back(), 0.1);
  EXPECT_FALSE(savedAtRun.isEmpty());
  delete in;
}

TEST_F(RunControlTest, RunIsRefusedWhileARunIsActive) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  // These starting values fail the checks below if the action does not run: the button would count
  // as enabled, and -1 differs from -2.
  bool enabledDuringRun = true;
  double before = -1, after = -2;
  DuringRun(in, [&](frmOutput* o) {
    enabledDuringRun = Find<QPushButton>(in, "cmdRunDorv")->isEnabled();
    before = o->State().TotalTime;
    // Calls the handler directly, which gets past the disabled button. It has to return at once
    // and without a message; a nested run would start the shared state afresh and move TotalTime.
    in->cmdRunDorv_Click();  // a click that arrives all the same
    after = o->State().TotalTime;
  });
  Click(in, "cmdRunDorv");
  EXPECT_FALSE(enabledDuringRun);
  EXPECT_EQ(before, after);  // no nested run took over the state
  EXPECT_TRUE(messages.empty());
  EXPECT_NEAR(FrontTimes().back(), 0.5, 1e-9);
  delete in;
}

TEST_F(RunControlTest, ExitAfterTheRunHasEndedClosesBothFormsAndEndsTheProgram) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Click(in, "cmdRunDorv");
  frmOutput* out = in->Output();
  ASSERT_NE(out, nullptr);
  answer = [](const dorv::ui::Message&) { return true; };
  // With no run to wait for, the program ends within the click. Two forms close, yet that counts
  // as one end.
  Click(out, "cmdExit");
  EXPECT_EQ(programEnds, 1);
  EXPECT_FALSE(in->isVisible());
  delete in;
}

}  // namespace
}  // namespace dorvtest

namespace dorvtest {
namespace {

// Counts the paints a widget receives.
class PaintCounter : public QObject {
 public:
  // The counter does not own the widget. Qt drops an event filter by itself when either object is
  // destroyed, so the order in which they go does not matter.
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the widget is still painted as usual while being counted.
    return false;
  }
};

TEST_F(RunControlTest, GraphAndReadoutsAreRedrawnAtMostOncePerRedrawInterval) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Box(in, "txtEndTime")->setText("4");  // 800 front rows in a fraction of a second
  // Declared outside the action so that the counters live on through the rest of the run; as
  // locals of the lambda they would be gone before the next paint.
  std::unique_ptr<PaintCounter> graphPaints, timePaints;
  QElapsedTimer clock;
  DuringRun(in, [&](frmOutput* out) {
    graphPaints = std::make_unique<PaintCounter>(Find<QWidget>(out, "picGraphBox"));
    timePaints = std::make_unique<PaintCounter>(Find<QWidget>(out, "txtTotalTime"));
    clock.start();
  });
  Click(in, "cmdRunDorv");
  const double ms = static_cast<double>(clock.elapsed());
  ASSERT_NE(graphPaints, nullptr);
  frmOutput* out = in->Output();
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->LastResult().outcome, dorv::RunOutcome::Complete);
  EXPECT_GE(FrontTimes().size(), 800u);
  // One redraw per interval at most, and the last state once more after the run; a third of the
  // interval is left to the timer, which may fire early, and to the clock, started late.
  const qint64 spacing = frmOutput::kRedrawIntervalMs - frmOutput::kRedrawIntervalMs / 3;
  // Were the interval 90 ms, the spacing would be 60 ms, and a run of 630 ms would be allowed 10 +
  // 2 = 12 paints. The division rounds down, so one of the extra two covers the interval already
  // begun and the other the final redraw.
  const int allowed = static_cast<int>(ms / spacing) + 2;
  EXPECT_LE(graphPaints->paints, allowed) << ms << " ms";
  EXPECT_LE(timePaints->paints, allowed) << ms << " ms";
  // However few the redraws, the run's last profile and readouts are the ones shown.
  EXPECT_EQ(Box(out, "txtTotalTime")->text(), "4.0000");
  auto* graph = Find<dorv::ui::GraphBox>(out, "picGraphBox");
  std::vector<std::pair<double, double>> last;
  // Works out the expected points afresh from the final state and scale. A graph left at an
  // earlier, throttled redraw would differ from them.
  dorv::ProfilePoints(out->State(), out->Scale(), last);
  ASSERT_FALSE(graph->PersistentStrokes().empty());
  // The bed markers are persistent strokes too, but they are drawn at setup, so the end profile is
  // the last one.
  const auto& drawn = graph->PersistentStrokes().back().points;
  ASSERT_EQ(drawn.size(), last.size());
  for (std::size_t i = 0; i < last.size(); ++i)
    EXPECT_EQ(drawn[i], QPointF(last[i].first, last[i].second)) << i;
  delete in;
}

TEST_F(RunControlTest, FlowPastTheBedIsSaidOnTheStatusLineAfterTheRun) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  // A steep bed that ends 20 m ahead of the deposit's front.
  WriteBytes(Path("short.dat"), "2\r\n-1000 100\r\n120 -12\r\n");
  // Set after FillRunnableInputs(), which fills in a bed file of its own. This bed falls 112 m
  // over 1120 m, a slope of 1 in 10.
  Box(in, "txtBedFile")->setText(Path("short.dat"));
  Click(in, "cmdRunDorv");
  frmOutput* out = in->Output();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->LastResult().beyondBed);
  // rfind from position 0 gives 0 just when the text begins with this wording. What follows "at"
  // depends on the run and is left out of the comparison.
  EXPECT_EQ(
      Box(out, "txtProgStat")
          ->text()
          .toStdString()
          .rfind("Calculations complete. Return or Exit  The front ran past the last bed point at ",
                 0),
      0u)
      << Box(out, "txtProgStat")->text().toStdString();
  delete in;
}

TEST_F(RunControlTest, RunStoppedBeforeItsEndShowsItsLastState) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  Box(in, "txtEndTime")->setText("4");
  // A stop asked for by the program, so that the form stays open to be looked at.
  DuringRun(in, [](frmOutput* out) { out->RequestStop(false); });
  Click(in, "cmdRunDorv");
  frmOutput* out = in->Output();
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->LastResult().stopped);
  const dorv::ModelState& ms = out->State();
  ASSERT_LT(ms.TotalTime, ms.EndTime);
  // Redraws are spaced out in time, so the state at the stop may fall between two of them. The
  // readouts match it because the form is brought up to date once more after the run.
  EXPECT_EQ(Box(out, "txtTotalTime")->text().toStdString(),
            dorv::FormatPattern(ms.TotalTime, "###0.0000"));
  EXPECT_EQ(Box(out, "txtFrontLoc")->text().toStdString(),
            dorv::FormatPattern(ms.XNode[ms.NMax], "###0.0000"));
  // A profile becomes persistent at the end time. This run stopped short of it, so its last
  // profile is still the transient one.
  const auto* profile = Find<dorv::ui::GraphBox>(out, "picGraphBox")->TransientStroke();
  ASSERT_NE(profile, nullptr);
  std::vector<std::pair<double, double>> last;
  dorv::ProfilePoints(ms, out->Scale(), last);
  ASSERT_EQ(profile->points.size(), last.size());
  EXPECT_EQ(profile->points.back(), QPointF(last.back().first, last.back().second));
  delete in;
}

TEST_F(RunControlTest, SheetThatCannotBeCreatedSendsTheUserBackToTheInputForm) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  QDir(Path("out")).mkpath("outfile.csv");  // a folder where the sheet would go
  Click(in, "cmdRunDorv");
  // Lets waiting events through first, so that a second message or a delayed close would show up
  // in the checks.
  Settle();

  // One fault, told over the input form, and never the question about stopping a run.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].question);
  EXPECT_TRUE(messages[0].text.startsWith("Cannot create ")) << messages[0].text.toStdString();
  EXPECT_TRUE(messages[0].text.contains("outfile.csv"));
  EXPECT_EQ(in->Output(), nullptr);
  // Output() being null does not prove that the form is gone from the screen, so the program's
  // top-level windows are searched as well.
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<frmOutput*>(w) && w->isVisible());
  EXPECT_TRUE(in->isVisible());
  // The focus goes to the box the user has to correct.
  EXPECT_EQ(in->focusWidget(), Box(in, "txtOutPath"));
  // When one sheet cannot be created, the other is not left behind half made.
  EXPECT_FALSE(QFile::exists(Path("out/frntfile.csv")));
  EXPECT_TRUE(Find<QPushButton>(in, "cmdRunDorv")->isEnabled());
  EXPECT_EQ(programEnds, 0);

  // Mended, the next Run goes through on a new output form.
  QDir(Path("out")).rmdir("outfile.csv");
  messages.clear();
  Click(in, "cmdRunDorv");
  EXPECT_TRUE(messages.empty());
  ASSERT_NE(in->Output(), nullptr);
  EXPECT_EQ(in->Output()->LastResult().outcome, dorv::RunOutcome::Complete);
  delete in;
}

TEST_F(RunControlTest, RefusedBedFileIsToldOverTheInputFormWithoutAQuestion) {
  frmInput* in = NewInputForm();
  FillRunnableInputs(in);
  // Replaces the bed file that FillRunnableInputs() set up. The distances go from 10 back to 5,
  // while the model needs them in rising order.
  WriteBytes(Path("slope.dat"), "2\r\n10 0\r\n5 -1\r\n");
  Click(in, "cmdRunDorv");
  Settle();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].question);
  EXPECT_EQ(messages[0].text, "The data in the bed elevation data file is not sequential!");
  EXPECT_EQ(in->focusWidget(), Box(in, "txtBedFile"));
  // The output form stays open behind, as it was set up.
  ASSERT_NE(in->Output(), nullptr);
  // The capital M tells this apart from the text a new form starts with, "Setting up model...", so
  // the run had got as far as its setup.
  EXPECT_EQ(Box(in->Output(), "txtProgStat")->text(), "Setting up Model...");
  // The bed is checked before the sheets are created, so a refused run leaves no output sheet.
  EXPECT_FALSE(QFile::exists(Path("out/outfile.csv")));
  delete in;
}

}  // namespace
}  // namespace dorvtest
